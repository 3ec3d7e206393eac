/*
 * Checks on a real window the two ways SetSize works, chosen by its hint. HintMin and HintMax only
 * record a limit, which Windows applies when the window is next sized; other hints size the client
 * area at once, set or clear the resizing styles and have the browser fit itself. Each test makes
 * its own host and reads the result from the window and from the recorded browser calls. Those
 * calls are cleared just before the step under test, because creating the host records calls too.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/host/host_fixture.h"

namespace webview2::testing {
namespace {

// Both bits change together: comparing the masked style with kResizing proves both are set,
// comparing it with 0 proves both are clear, and a single bit left over fails either way.
constexpr LONG_PTR kResizing = WS_THICKFRAME | WS_MAXIMIZEBOX;

LONG_PTR style(HWND window) {
  return ::GetWindowLongPtrW(window, GWL_STYLE);
}

SIZE clientSize(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// The window starts at 800 x 600, below the 980 x 680 minimum, so recording that limit would
// enlarge it if SetSize applied limits itself.
TEST(SetSize, LimitsAreRecordedWithoutResizing) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  RECT before = windowRect(window);
  h.browser->calls.clear();
  h.host->SetSize(980, 680, HintMin);
  h.host->SetSize(1200, 900, HintMax);
  RECT after = windowRect(window);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(style(window) & kResizing, kResizing);
  EXPECT_EQ(h.host->minsz().X, 980);
  EXPECT_EQ(h.host->minsz().Y, 680);
  EXPECT_EQ(h.host->maxsz().X, 1200);
  EXPECT_EQ(h.host->maxsz().Y, 900);
  EXPECT_TRUE(h.browser->calls.empty());
  // Sizes are cut to signed 32 bits.
  h.host->SetSize(static_cast<std::intptr_t>(0x100000000LL + 800), -1, HintMin);
  // The low 32 bits of 0x100000000 + 800 are 800. The -1 is recorded as it stands rather than
  // refused.
  EXPECT_EQ(h.host->minsz().X, 800);
  EXPECT_EQ(h.host->minsz().Y, -1);
  ::DestroyWindow(window);
}

TEST(SetSize, FixedRemovesTheSizingFrameAndNoneRestoresIt) {
  const struct {
    Hint hint;
    bool resizable;
  } cases[] = {
      {HintFixed, false},
      {HintNone, true},
      {static_cast<Hint>(4), true},
      {static_cast<Hint>(7), true},
  };
  for (const auto& c : cases) {
    HostUnderTest h = makeHost();
    HWND window = h.host->hwnd();
    // Starting fixed and at another size means the resizable cases have to put both style bits
    // back, and the size check cannot pass by leaving the window alone.
    h.host->SetSize(640, 400, HintFixed);  // start from a fixed window
    h.browser->calls.clear();
    h.host->SetSize(800, 600, c.hint);
    EXPECT_EQ((style(window) & kResizing) == kResizing, c.resizable) << c.hint;
    if (!c.resizable) {
      EXPECT_EQ(style(window) & kResizing, 0) << c.hint;
    }
    // These hints size the client area, while the limits hold the outer window, frame included, as
    // the minimum test below measures it.
    SIZE client = clientSize(window);
    EXPECT_EQ(client.cx, 800) << c.hint;
    EXPECT_EQ(client.cy, 600) << c.hint;
    ASSERT_FALSE(h.browser->calls.empty()) << c.hint;
    // Only the last call is compared, since a real change of size may make the browser fit more
    // than once.
    EXPECT_EQ(h.browser->calls.back(), "Resize") << c.hint;
    EXPECT_EQ(h.host->minsz().X, 0) << "HintNone and HintFixed record no limit";
    ::DestroyWindow(window);
  }
}

// SetSize fits the browser itself: the second call changes nothing, so no
// WM_SIZE arrives, and the browser is still asked to fit.
TEST(SetSize, ResizesTheBrowserEvenWithoutASizeMessage) {
  HostUnderTest h = makeHost();
  h.host->SetSize(700, 500, HintNone);
  h.browser->calls.clear();
  h.host->SetSize(700, 500, HintNone);
  // The whole list is compared: exactly one Resize, and nothing else, for a call that leaves the
  // size as it was.
  EXPECT_EQ(h.browser->calls, std::vector<std::string>{"Resize"});
  ::DestroyWindow(h.host->hwnd());
}

// Windows holds a resizable window to the recorded minimum when it is sized.
TEST(SetSize, MinimumHoldsWhenTheWindowIsSized) {
  HostUnderTest h = makeHost();
  h.host->SetSize(980, 680, HintMin);
  ::SetWindowPos(h.host->hwnd(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r = windowRect(h.host->hwnd());
  EXPECT_EQ(r.right - r.left, 980);
  EXPECT_EQ(r.bottom - r.top, 680);
  ::DestroyWindow(h.host->hwnd());
}

TEST(SetSize, SizeKeepsThePosition) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  RECT before = windowRect(window);
  // Right and bottom move with the size, so only left and top are compared. The window was centred
  // at creation and is not centred again for its new size.
  h.host->SetSize(500, 300, HintNone);
  RECT after = windowRect(window);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace webview2::testing
