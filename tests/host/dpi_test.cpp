// The host's answer to a change of scale, on the 96-DPI test screen: Windows
// sends WM_DPICHANGED when the window reaches a monitor of another scale, which
// the test does by hand here (one virtual display has one scale).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/host_fixture.h"

namespace webview2::testing {
namespace {

MINMAXINFO askLimits(HWND window) {
  MINMAXINFO info{};
  ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

TEST(HostDpi, TheWindowStartsAtItsOwnScale) {
  HostUnderTest h = makeHost();
  ASSERT_NE(h.host, nullptr);
  EXPECT_EQ(h.host->dpi(), ::GetDpiForWindow(h.host->hwnd()));
  ::DestroyWindow(h.host->hwnd());
}

TEST(HostDpi, ANewScaleTakesTheSuggestedRectangleAndTheLimitsFollow) {
  HostUnderTest h = makeHost();
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  h.host->SetSize(980, 680, HintMin);
  h.host->SetSize(1200, 900, HintMax);
  const struct {
    WORD dpi;
    RECT suggested;
    LONG min_width, min_height, max_width, max_height;
  } steps[] = {
      {144, {100, 50, 100 + 1500, 50 + 1100}, 1470, 1020, 1800, 1350},
      {120, {30, 40, 30 + 1250, 40 + 900}, 1225, 850, 1500, 1125},
      {96, {240, 60, 240 + 1000, 60 + 700}, 980, 680, 1200, 900},  // back: exactly what was recorded
  };
  for (const auto& step : steps) {
    RECT suggested = step.suggested;
    EXPECT_EQ(
        ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi), reinterpret_cast<LPARAM>(&suggested)), 0);
    RECT r = windowRect(window);
    EXPECT_EQ(r.left, step.suggested.left) << step.dpi;
    EXPECT_EQ(r.top, step.suggested.top) << step.dpi;
    EXPECT_EQ(r.right, step.suggested.right) << step.dpi;
    EXPECT_EQ(r.bottom, step.suggested.bottom) << step.dpi;
    EXPECT_EQ(h.host->dpi(), step.dpi);
    // The limits are kept as recorded and scaled on each question.
    EXPECT_EQ(h.host->minsz().X, 980);
    const MINMAXINFO info = askLimits(window);
    EXPECT_EQ(info.ptMinTrackSize.x, step.min_width) << step.dpi;
    EXPECT_EQ(info.ptMinTrackSize.y, step.min_height) << step.dpi;
    EXPECT_EQ(info.ptMaxTrackSize.x, step.max_width) << step.dpi;
    EXPECT_EQ(info.ptMaxTrackSize.y, step.max_height) << step.dpi;
  }
  ::DestroyWindow(window);
}

// The minimum is asked for while the suggested rectangle is applied: the
// window may not be held to the old scale's minimum on its way to the new one.
TEST(HostDpi, TheMinimumIsInStepDuringTheMove) {
  HostUnderTest h = makeHost();
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  h.host->SetSize(980, 680, HintMin);
  // At 192 DPI the minimum is 1960 x 1360, more than the 1920 x 1080 screen
  // (minus any taskbar): the window is held to the work area, not beyond it.
  RECT work{};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  const LONG min_width = std::min<LONG>(1960, work.right - work.left);
  const LONG min_height = std::min<LONG>(1360, work.bottom - work.top);
  RECT suggested{0, 0, 1000, 700};
  ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  RECT r = windowRect(window);
  EXPECT_EQ(r.right - r.left, min_width) << "held to the new scale's minimum while it moved";
  EXPECT_EQ(r.bottom - r.top, min_height);
  ::SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  r = windowRect(window);
  EXPECT_EQ(r.right - r.left, min_width);
  EXPECT_EQ(r.bottom - r.top, min_height);
  ::DestroyWindow(window);
}

TEST(HostDpi, ADpiChangeWithoutARectangleOnlyRescales) {
  HostUnderTest h = makeHost();
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  const RECT before = windowRect(window);
  EXPECT_EQ(::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), 0), 0);
  const RECT after = windowRect(window);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(h.host->dpi(), 144u);
  ::SendMessageW(window, WM_DPICHANGED, 0, 0);
  EXPECT_EQ(h.host->dpi(), 96u) << "an unknown scale counts as 96";
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace webview2::testing
