// The page's fullscreen: the window covers its monitor without caption and
// frame, and gets back exactly what it had, also when it closes meanwhile.

#include <windows.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/host_fixture.h"

namespace webview2::testing {
namespace {

RECT monitorOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcMonitor;
}

WINDOWPLACEMENT placementOf(HWND window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(window, &placement);
  return placement;
}

struct FullScreenCase {
  const char* name;
  bool maximised;
};
const FullScreenCase kCases[] = {{"a normal window", false}, {"a maximised window", true}};

// A host made with `options`, shown as `c` says, whose page then went
// fullscreen; and its placement before.
struct FullScreenHost {
  HostUnderTest h;
  WINDOWPLACEMENT before;
};
FullScreenHost fullScreenHost(const FullScreenCase& c, const HostOptions& options) {
  HostUnderTest h = makeHost(options);
  HWND window = h.host->hwnd();
  if (c.maximised) ::ShowWindow(window, SW_MAXIMIZE);
  pumpPending();
  const WINDOWPLACEMENT before = placementOf(window);
  h.host->SetPageFullScreen(true);
  pumpPending();
  return {h, before};
}

TEST(PageFullScreen, CoversTheMonitorAndGivesBackStylePlaceAndState) {
  for (const FullScreenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HostUnderTest h = makeHost();
    HWND window = h.host->hwnd();
    if (c.maximised) ::ShowWindow(window, SW_MAXIMIZE);
    pumpPending();
    const RECT before = windowRect(window);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    const WINDOWPLACEMENT placement = placementOf(window);
    h.browser->calls.clear();

    h.host->SetPageFullScreen(true);
    pumpPending();
    const RECT covered = windowRect(window);
    const RECT monitor = monitorOf(window);
    EXPECT_TRUE(::EqualRect(&covered, &monitor))
        << covered.left << "," << covered.top << " " << covered.right << "," << covered.bottom;
    EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0);
    EXPECT_NE(std::find(h.browser->calls.begin(), h.browser->calls.end(), "Resize"), h.browser->calls.end());
    h.host->SetPageFullScreen(true);  // a second report changes nothing

    h.host->SetPageFullScreen(false);
    pumpPending();
    const RECT after = windowRect(window);
    EXPECT_TRUE(::EqualRect(&after, &before));
    EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE), style);
    EXPECT_EQ(::IsZoomed(window) != FALSE, c.maximised);
    const WINDOWPLACEMENT restored = placementOf(window);
    EXPECT_TRUE(::EqualRect(&restored.rcNormalPosition, &placement.rcNormalPosition));
    ::DestroyWindow(window);
  }
}

// The shell's Closing hook saves the window: it sees the window as it was
// before the page's fullscreen, and the window does not show itself again.
TEST(PageFullScreen, ClosingMeanwhileRemembersTheWindowBeforeIt) {
  for (const FullScreenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HostOptions options = defaultHostOptions();
    WINDOWPLACEMENT seen{};
    bool visible_at_close = true;
    options.MainWindow.Closing = [&seen, &visible_at_close](std::uintptr_t window) {
      seen = placementOf(reinterpret_cast<HWND>(window));
      visible_at_close = ::IsWindowVisible(reinterpret_cast<HWND>(window)) != FALSE;
    };
    const auto [h, before] = fullScreenHost(c, options);
    ::DestroyWindow(h.host->hwnd());
    discardQuit();
    EXPECT_TRUE(::EqualRect(&seen.rcNormalPosition, &before.rcNormalPosition));
    EXPECT_EQ(seen.showCmd == SW_SHOWMAXIMIZED, c.maximised);
    EXPECT_FALSE(visible_at_close);
  }
}

// The limits the window asks for (WM_GETMINMAXINFO), from a record that
// shows which of them were set.
MINMAXINFO askLimits(HWND window) {
  MINMAXINFO info{};
  info.ptMaxTrackSize = {-1, -1};
  ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

// The size limits keep a window inside the work area; fullscreen is beyond
// it, and once it ends they hold again.
TEST(PageFullScreen, SizeLimitsAreOffWhileItLasts) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  h.host->SetSize(300, 200, HintMax);
  const LONG max_width = askLimits(window).ptMaxTrackSize.x;
  ASSERT_GT(max_width, 0);
  h.host->SetPageFullScreen(true);
  pumpPending();
  const RECT covered = windowRect(window);
  const RECT monitor = monitorOf(window);
  EXPECT_TRUE(::EqualRect(&covered, &monitor));
  EXPECT_EQ(askLimits(window).ptMaxTrackSize.x, -1) << "none while it lasts";
  h.host->SetPageFullScreen(false);
  pumpPending();
  EXPECT_EQ(askLimits(window).ptMaxTrackSize.x, max_width);
  ::DestroyWindow(window);
  discardQuit();
}

// The session's end keeps the window as it was before the page's fullscreen:
// not while Windows only asks (the session may go on, the page fullscreen),
// and once it ends, after leaving it.
TEST(PageFullScreen, TheSessionsEndRemembersTheWindowBeforeIt) {
  for (const FullScreenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HostOptions options = defaultHostOptions();
    std::vector<WINDOWPLACEMENT> seen;
    options.MainWindow.SessionEnding = [&seen](std::uintptr_t window) {
      seen.push_back(placementOf(reinterpret_cast<HWND>(window)));
    };
    const auto [h, before] = fullScreenHost(c, options);
    HWND window = h.host->hwnd();
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(h.host->PageFullScreen());
    ::SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(::EqualRect(&seen[0].rcNormalPosition, &before.rcNormalPosition));
    EXPECT_EQ(seen[0].showCmd == SW_SHOWMAXIMIZED, c.maximised);
    ::DestroyWindow(window);
    discardQuit();
  }
}

}  // namespace
}  // namespace webview2::testing
