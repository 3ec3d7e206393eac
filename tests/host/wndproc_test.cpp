#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/host/host_fixture.h"
#include "webview2/host/window_registry.h"

namespace webview2::testing {
namespace {

using Calls = std::vector<std::string>;

struct MessageCase {
  const char* name;
  UINT message;
  WPARAM wparam;
  bool autofocus;
  Calls browser_calls;
  bool returns_zero;
};

TEST(WindowProcedure, ActsOnEachMessage) {
  const MessageCase cases[] = {
      {"WM_MOVE", WM_MOVE, 0, true, {"NotifyParentWindowPositionChanged"}, true},
      {"WM_MOVING", WM_MOVING, 0, true, {"NotifyParentWindowPositionChanged"}, true},
      {"WM_SIZE", WM_SIZE, SIZE_RESTORED, true, {"Resize"}, true},
      {"WM_SIZE maximised", WM_SIZE, SIZE_MAXIMIZED, true, {"Resize"}, true},
      {"WM_SIZE minimised: hidden, never fitted to nothing", WM_SIZE, SIZE_MINIMIZED, true, {"SetVisible false"}, true},
      {"WM_ACTIVATE active", WM_ACTIVATE, WA_ACTIVE, true, {"Focus"}, true},
      {"WM_ACTIVATE click", WM_ACTIVATE, WA_CLICKACTIVE, true, {"Focus"}, true},
      {"WM_ACTIVATE inactive", WM_ACTIVATE, WA_INACTIVE, true, {}, true},
      {"WM_ACTIVATE inactive, minimised flag", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), true, {}, true},
      {"WM_ACTIVATE active, minimised flag", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), true, {"Focus"}, true},
      {"WM_ACTIVATE without autofocus", WM_ACTIVATE, WA_ACTIVE, false, {}, true},
      {"WM_SETFOCUS: not inside the message", WM_SETFOCUS, 0, true, {}, true},
      {"WM_EXITSIZEMOVE", WM_EXITSIZEMOVE, 0, true, {"Focus"}, true},
      {"WM_EXITSIZEMOVE without autofocus", WM_EXITSIZEMOVE, 0, false, {}, true},
  };
  for (const MessageCase& c : cases) {
    HostOptions options = defaultHostOptions();
    options.Autofocus = c.autofocus;
    HostUnderTest h = makeHost(options);
    ASSERT_NE(h.host, nullptr);
    HWND window = h.host->hwnd();
    h.browser->calls.clear();
    RECT rect{0, 0, 10, 10};
    LPARAM lparam = c.message == WM_MOVING ? reinterpret_cast<LPARAM>(&rect) : 0;
    LRESULT result = wndproc(window, c.message, c.wparam, lparam);
    EXPECT_EQ(h.browser->calls, c.browser_calls) << c.name;
    if (c.returns_zero) {
      EXPECT_EQ(result, 0) << c.name;
    }
    ::DestroyWindow(window);
  }
}

TEST(WindowProcedure, OtherMessagesGetDefaultProcessing) {
  HostUnderTest h = makeHost();
  h.browser->calls.clear();
  HWND window = h.host->hwnd();
  // The default answer is the title's length, which a swallowed message would not give.
  LRESULT length = wndproc(window, WM_GETTEXTLENGTH, 0, 0);
  EXPECT_EQ(length, static_cast<LRESULT>(std::string("Tarnwick test").size()));
  EXPECT_EQ(length, ::DefWindowProcW(window, WM_GETTEXTLENGTH, 0, 0));
  EXPECT_TRUE(h.browser->calls.empty());
  ::DestroyWindow(window);
}

TEST(WindowProcedure, ActivationDoesNotTakeTheFocusByDefaultProcessing) {
  HostOptions options = defaultHostOptions();
  options.Autofocus = false;
  HostUnderTest h = makeHost(options);
  HostUnderTest other = makeHost();
  ::SetFocus(other.host->hwnd());
  ASSERT_EQ(::GetFocus(), other.host->hwnd());
  EXPECT_EQ(wndproc(h.host->hwnd(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_EQ(::GetFocus(), other.host->hwnd());
  ::DestroyWindow(h.host->hwnd());
  ::DestroyWindow(other.host->hwnd());
}

TEST(WindowProcedure, CloseDestroysTheWindowAndDestroyPostsQuit) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  discardQuit();
  EXPECT_EQ(wndproc(window, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(::IsWindow(window));
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
  // The dead window's entry is gone with it.
  EXPECT_EQ(getWindowContext(reinterpret_cast<std::uintptr_t>(window)), nullptr);
}

TEST(WindowProcedure, SizeLimitsReachMinMaxInfo) {
  const struct {
    std::intptr_t min_x, min_y, max_x, max_y;
    POINT min_track, max_track, max_size;
  } cases[] = {
      {980, 680, 0, 0, {980, 680}, {111, 222}, {333, 444}},
      {800, 0, 0, 0, {1, 2}, {111, 222}, {333, 444}},  // one component zero: no minimum
      {0, 0, 1000, 700, {1, 2}, {1000, 700}, {1000, 700}},
      {0, 0, -5, 700, {1, 2}, {111, 222}, {333, 444}},  // negative: not applied
      {300, 200, 1200, 900, {300, 200}, {1200, 900}, {1200, 900}},
  };
  for (const auto& c : cases) {
    HostUnderTest h = makeHost();
    h.host->SetSize(c.min_x, c.min_y, HintMin);
    h.host->SetSize(c.max_x, c.max_y, HintMax);
    MINMAXINFO info{};
    info.ptMinTrackSize = {1, 2};
    info.ptMaxTrackSize = {111, 222};
    info.ptMaxSize = {333, 444};
    info.ptMaxPosition = {7, 8};
    info.ptReserved = {9, 10};
    EXPECT_EQ(wndproc(h.host->hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.ptMinTrackSize.x, c.min_track.x);
    EXPECT_EQ(info.ptMinTrackSize.y, c.min_track.y);
    EXPECT_EQ(info.ptMaxTrackSize.x, c.max_track.x);
    EXPECT_EQ(info.ptMaxTrackSize.y, c.max_track.y);
    EXPECT_EQ(info.ptMaxSize.x, c.max_size.x);
    EXPECT_EQ(info.ptMaxSize.y, c.max_size.y);
    EXPECT_EQ(info.ptMaxPosition.x, 7);
    EXPECT_EQ(info.ptReserved.y, 10);
    ::DestroyWindow(h.host->hwnd());
  }
}

// The window takes the keys for the click (the page's popups close), and the
// browser gets them back once, when the click is over: not from the window's
// own WM_SETFOCUS in between, which would keep the popups open.
TEST(WindowProcedure, TitleBarClickTakesFocusToTheWindowAndGivesItBack) {
  for (const bool autofocus : {true, false}) {
    SCOPED_TRACE(autofocus ? "autofocus" : "no autofocus");
    HostOptions options = defaultHostOptions();
    options.Autofocus = autofocus;
    HostUnderTest h = makeHost(options);
    HostUnderTest other = makeHost();
    ::SetFocus(other.host->hwnd());
    h.browser->calls.clear();
    // HTNOWHERE: the default processing does nothing, so only the focus change shows.
    wndproc(h.host->hwnd(), WM_NCLBUTTONDOWN, HTNOWHERE, 0);
    EXPECT_EQ(::GetFocus(), h.host->hwnd());
    // The activation that SetFocus brings may give the keys too; the last
    // word is the browser's.
    if (autofocus) {
      ASSERT_FALSE(h.browser->calls.empty());
      EXPECT_EQ(h.browser->calls.back(), "Focus");
    } else {
      EXPECT_TRUE(h.browser->calls.empty());
    }
    ::DestroyWindow(h.host->hwnd());
    ::DestroyWindow(other.host->hwnd());
  }
}

// The window itself got the keys: they go to the browser once the message
// has returned (from the host's queue).
TEST(WindowProcedure, TheWindowsOwnFocusGoesToTheBrowserAfterTheMessage) {
  for (const bool autofocus : {true, false}) {
    HostOptions options = defaultHostOptions();
    options.Autofocus = autofocus;
    HostUnderTest h = makeHost(options);
    pumpPending();
    h.browser->calls.clear();
    wndproc(h.host->hwnd(), WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(h.browser->calls.empty());
    pumpPending();
    EXPECT_EQ(h.browser->calls, autofocus ? Calls{"Focus"} : Calls{});
    ::DestroyWindow(h.host->hwnd());
  }
}

std::size_t CountOf(const Calls& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// Minimised, the browser is hidden and never fitted to the empty client
// area; a restore or a maximise fits it to the window first, then shows it
// and gives it the keys.
TEST(WindowProcedure, MinimisingHidesTheBrowserAndBringingBackShowsIt) {
  struct Case {
    const char* name;
    int show;
  };
  for (const Case& c : {Case{"restore", SW_RESTORE}, Case{"maximise", SW_MAXIMIZE}}) {
    SCOPED_TRACE(c.name);
    HostUnderTest h = makeHost();
    HWND window = h.host->hwnd();
    h.browser->calls.clear();
    ::ShowWindow(window, SW_MINIMIZE);
    pumpPending();
    ASSERT_TRUE(::IsIconic(window));
    EXPECT_EQ(CountOf(h.browser->calls, "SetVisible false"), 1u);
    EXPECT_EQ(CountOf(h.browser->calls, "Resize"), 0u);
    EXPECT_EQ(CountOf(h.browser->calls, "SetVisible true"), 0u);

    h.browser->calls.clear();
    ::ShowWindow(window, c.show);
    pumpPending();
    const Calls& calls = h.browser->calls;
    const auto shown = std::find(calls.begin(), calls.end(), "SetVisible true");
    ASSERT_NE(shown, calls.end());
    EXPECT_EQ(CountOf(calls, "SetVisible true"), 1u);
    EXPECT_NE(std::find(calls.begin(), shown, "Resize"), shown) << "fitted before it is shown";
    EXPECT_NE(std::find(shown, calls.end(), "Focus"), calls.end()) << "the keys go back to the page";
    EXPECT_EQ(CountOf(calls, "SetVisible false"), 0u);
    ::DestroyWindow(window);
  }
}

// Messages sent during CreateWindowExW, before the window is registered, get
// default processing only: the size limits do not apply to them.
TEST(WindowProcedure, UnregisteredWindowsGetDefaultProcessing) {
  HostUnderTest h = makeHost();
  h.browser->calls.clear();
  discardQuit();
  HWND unregistered = ::CreateWindowExW(0, L"webview", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(unregistered, nullptr);
  EXPECT_EQ(getWindowContext(reinterpret_cast<std::uintptr_t>(unregistered)), nullptr);
  ::SendMessageW(unregistered, WM_SIZE, 0, 0);
  // WM_CLOSE goes to DefWindowProcW, which destroys the window as well.
  ::SendMessageW(unregistered, WM_CLOSE, 0, 0);
  EXPECT_TRUE(h.browser->calls.empty());
  EXPECT_FALSE(::IsWindow(unregistered));
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "an unregistered window's destruction must not end the loop";
  ::DestroyWindow(h.host->hwnd());
}

}  // namespace
}  // namespace webview2::testing
