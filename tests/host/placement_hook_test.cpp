// The hooks that let the program keep its window's place between runs: a
// placement the window opens at as given, a call while the window is being
// destroyed, when it still has its size, position and state, and calls when
// Windows ends the session, which ends the process without destroying it.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "tests/host/host_fixture.h"

namespace webview2::testing {
namespace {

// The default options ask for 800 x 600 centred, and none of these frames has its left or top edge
// where that would put the window, so an ignored placement shows up in the edges. The second frame
// is 400 x 300, which also proves that the placement's size wins over the size asked for.
TEST(HostPlacement, OpensAtTheGivenPlacementInsteadOfCentred) {
  const struct {
    const char* name;
    Rect frame;
    bool maximized;
  } cases[] = {
      {"restored, off centre", {100, 50, 1000, 650}, false},
      {"smaller than asked for", {700, 400, 1100, 700}, false},
      {"maximised, restoring to its frame", {200, 120, 1000, 720}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostOptions options = defaultHostOptions();
    options.MainWindow.InitialPlacement = WindowSpec::Placement{c.frame, c.maximized};
    HostUnderTest h = makeHost(options);
    ASSERT_NE(h.host, nullptr);
    HWND window = h.host->hwnd();
    pumpPending();
    EXPECT_EQ(::IsZoomed(window) != FALSE, c.maximized);
    // A maximised window's own rectangle does not tell where it restores to, so the frame is read
    // from rcNormalPosition, which holds the restored place in both states. Windows needs the
    // length filled in before the call.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(::GetWindowPlacement(window, &placement));
    // The test screen has no taskbar: workspace and screen coordinates agree.
    EXPECT_EQ(placement.rcNormalPosition.left, c.frame.Left);
    EXPECT_EQ(placement.rcNormalPosition.top, c.frame.Top);
    EXPECT_EQ(placement.rcNormalPosition.right, c.frame.Right);
    EXPECT_EQ(placement.rcNormalPosition.bottom, c.frame.Bottom);
    ::DestroyWindow(window);
    discardQuit();
  }
}

TEST(HostPlacement, AnEmptyOrInvertedFrameIsNoPlacement) {
  // The figures below come from this screen: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1920) << "these cases assume the 1920x1080 test screen";
  // The first frame has no width (100 to 100) but a good height, so one bad dimension is enough.
  // The second runs backwards in both directions.
  for (const Rect frame : {Rect{100, 100, 100, 500}, Rect{900, 700, 100, 50}}) {
    HostOptions options = defaultHostOptions();
    // Maximized is set on purpose: the state must be dropped together with the unusable frame,
    // which the IsZoomed check below confirms.
    options.MainWindow.InitialPlacement = WindowSpec::Placement{frame, true};
    HostUnderTest h = makeHost(options);
    ASSERT_NE(h.host, nullptr);
    HWND window = h.host->hwnd();
    const RECT r = windowRect(window);
    EXPECT_EQ(r.left, 560);  // 800x600 centred, as with no placement
    EXPECT_EQ(r.top, 240);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    EXPECT_FALSE(::IsZoomed(window));
    ::DestroyWindow(window);
    discardQuit();
  }
}

TEST(HostPlacement, ClosingSeesTheWindowBeforeItIsDestroyed) {
  HostOptions options = defaultHostOptions();
  int calls = 0;
  std::uintptr_t seen = 0;
  RECT frame_seen{};
  bool alive_then = false;
  // The hook writes to this test's locals by reference, so the window has to be gone before the
  // test returns.
  options.MainWindow.Closing = [&](std::uintptr_t window) {
    ++calls;
    seen = window;
    ::GetWindowRect(reinterpret_cast<HWND>(window), &frame_seen);
    alive_then = ::IsWindow(reinterpret_cast<HWND>(window)) != FALSE;  // hidden already, not yet gone
  };
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  ::SetWindowPos(window, nullptr, 123, 77, 900, 640, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  // WM_CLOSE was sent, not posted, so the hook has run and the window is destroyed by the time
  // SendMessageW returns.
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, reinterpret_cast<std::uintptr_t>(window));
  // The window was moved and sized after its creation, so these figures can only come from its
  // live rectangle, not from the 800 x 600 in the options.
  EXPECT_EQ(frame_seen.left, 123);
  EXPECT_EQ(frame_seen.top, 77);
  EXPECT_EQ(frame_seen.right - frame_seen.left, 900);
  EXPECT_EQ(frame_seen.bottom - frame_seen.top, 640);
  EXPECT_TRUE(alive_then);
  discardQuit();
}

TEST(HostPlacement, AThrowingClosingHookStillEndsTheLoop) {
  HostOptions options = defaultHostOptions();
  // The exception must not leave the window procedure or stop the destruction: the window still
  // has to go and the quit message still has to be posted.
  options.MainWindow.Closing = [](std::uintptr_t) { throw std::runtime_error("hook failed"); };
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(window));
  MSG msg;
  // PM_REMOVE also takes the quit message off the queue, so no discardQuit is needed here.
  EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the window's end still ends the loop";
}

// Windows asks whether the session may end, and then says whether it does:
// the window always lets it, and the hook sees it both times, alive and
// where the user left it. A session that goes on after all changes nothing.
TEST(HostPlacement, SessionEndingSeesTheWindowWhenWindowsAsksAndWhenItEnds) {
  HostOptions options = defaultHostOptions();
  int calls = 0;
  RECT frame_seen{};
  bool closed = false;
  options.MainWindow.SessionEnding = [&](std::uintptr_t window) {
    ++calls;
    ::GetWindowRect(reinterpret_cast<HWND>(window), &frame_seen);
  };
  options.MainWindow.Closing = [&closed](std::uintptr_t) { closed = true; };
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  ::SetWindowPos(window, nullptr, 123, 77, 900, 640, SWP_NOZORDER | SWP_NOACTIVATE);
  discardQuit();

  EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(frame_seen.left, 123);
  EXPECT_EQ(frame_seen.bottom - frame_seen.top, 640);
  ::SendMessageW(window, WM_ENDSESSION, FALSE, 0);  // another program said no
  EXPECT_EQ(calls, 1);
  ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_FALSE(closed);
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop is not ended for it";
  ::DestroyWindow(window);
  discardQuit();
}

TEST(HostPlacement, AThrowingSessionEndingHookStillLetsTheSessionEnd) {
  HostOptions options = defaultHostOptions();
  options.MainWindow.SessionEnding = [](std::uintptr_t) { throw std::runtime_error("hook failed"); };
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(::SendMessageW(window, WM_ENDSESSION, TRUE, 0), 0);
  ::DestroyWindow(window);
  discardQuit();
}

}  // namespace
}  // namespace webview2::testing
