#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "tests/host/host_fixture.h"
#include "webview2/host/window_registry.h"

namespace webview2::testing {
namespace {

TEST(HostWindow, RegistersTheClassWithTheHostsValues) {
  HostUnderTest h = makeHost();
  ASSERT_NE(h.host, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  ASSERT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), L"webview", &wc));
  EXPECT_EQ(wc.style, 0u);
  EXPECT_EQ(wc.lpfnWndProc, &wndproc);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_EQ(wc.hCursor, nullptr);
  EXPECT_EQ(wc.hbrBackground, nullptr) << "no background asked for: the window paints none";
  EXPECT_EQ(wc.lpszMenuName, nullptr);
  EXPECT_EQ(::GetWindowLongPtrW(h.host->hwnd(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(::GetWindowLongPtrW(h.host->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// Before the browser draws anything, the window shows its own background: the
// colour asked for, never white. The class is shared by the process's hosts,
// so the newest host's choice is what the class holds.
TEST(HostWindow, PaintsTheBackgroundItWasGiven) {
  const struct {
    const char* name;
    std::optional<std::uint32_t> background;
  } cases[] = {
      {"the caption colour", 0x090806},
      {"another colour", 0x2040C0},
      {"none again", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostOptions options = defaultHostOptions();
    options.MainWindow.Background = c.background;
    HostUnderTest h = makeHost(options);
    ASSERT_NE(h.host, nullptr);
    HWND window = h.host->hwnd();
    const auto brush = reinterpret_cast<HBRUSH>(::GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    if (!c.background) {
      EXPECT_EQ(brush, nullptr);
    } else {
      ASSERT_NE(brush, nullptr);
      LOGBRUSH described{};
      ASSERT_EQ(::GetObjectW(brush, sizeof described, &described), static_cast<int>(sizeof described));
      EXPECT_EQ(described.lbStyle, static_cast<UINT>(BS_SOLID));
      const COLORREF expected = RGB(*c.background >> 16, (*c.background >> 8) & 0xFF, *c.background & 0xFF);
      EXPECT_EQ(described.lbColor, expected);
      // What the window really paints when it is uncovered: the recording
      // browser draws nothing, so the client area is the window's own.
      ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      pumpPending();
      RECT client{};
      ::GetClientRect(window, &client);
      HDC dc = ::GetDC(window);
      EXPECT_EQ(::GetPixel(dc, client.right / 2, client.bottom / 2), expected);
      EXPECT_EQ(::GetPixel(dc, 2, 2), expected);
      ::ReleaseDC(window, dc);
    }
    ::DestroyWindow(window);
    discardQuit();
  }
}

TEST(HostWindow, SizeAndCentredPosition) {
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1920) << "these cases assume the 1920x1080 test screen";
  ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 1080);
  const struct {
    std::uintptr_t width, height;
    LONG left, top, outer_width, outer_height;
  } cases[] = {
      {1440, 960, 240, 60, 1440, 960}, {1441, 960, 239, 60, 1441, 960}, {0, 960, 640, 60, 640, 960},
      {1440, 0, 240, 300, 1440, 480},  {0, 0, 640, 300, 640, 480},
  };
  for (const auto& c : cases) {
    HostOptions options = defaultHostOptions();
    options.MainWindow.Width = c.width;
    options.MainWindow.Height = c.height;
    HostUnderTest h = makeHost(options);
    ASSERT_NE(h.host, nullptr);
    RECT r = windowRect(h.host->hwnd());
    EXPECT_EQ(r.left, c.left) << c.width << "x" << c.height;
    EXPECT_EQ(r.top, c.top) << c.width << "x" << c.height;
    EXPECT_EQ(r.right - r.left, c.outer_width) << c.width << "x" << c.height;
    EXPECT_EQ(r.bottom - r.top, c.outer_height) << c.width << "x" << c.height;
    ::DestroyWindow(h.host->hwnd());
  }
}

TEST(HostWindow, UncentredWindowIsPlacedByWindows) {
  HostOptions options = defaultHostOptions();
  options.MainWindow.Center = false;
  options.MainWindow.Width = 1440;
  options.MainWindow.Height = 960;
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  RECT r = windowRect(h.host->hwnd());
  EXPECT_EQ(r.right - r.left, 1440);
  EXPECT_FALSE(r.left == 240 && r.top == 60) << "not centred";
  ::DestroyWindow(h.host->hwnd());
}

TEST(HostWindow, ConfigureHookRunsBeforeRegistrationAndShowing) {
  int calls = 0;
  bool registered_at_hook = true;
  bool visible_at_hook = true;
  HostOptions options = defaultHostOptions();
  options.MainWindow.ConfigureWindow = [&](std::uintptr_t window) {
    ++calls;
    registered_at_hook = getWindowContext(window) != nullptr;
    visible_at_hook = ::IsWindowVisible(reinterpret_cast<HWND>(window)) != FALSE;
  };
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(registered_at_hook);
  EXPECT_FALSE(visible_at_hook);
  EXPECT_EQ(getWindowContext(reinterpret_cast<std::uintptr_t>(h.host->hwnd())), h.host);
  EXPECT_TRUE(::IsWindowVisible(h.host->hwnd()));
  ::DestroyWindow(h.host->hwnd());
}

TEST(HostWindow, TitleIsConvertedAndAnEmbeddedNulLeavesItUntitled) {
  HostOptions options = defaultHostOptions();
  options.MainWindow.Title = "Tarnwick \xE2\x80\x94 \xC3\xA9t\xC3\xA9";
  HostUnderTest titled = makeHost(options);
  wchar_t text[64] = {};
  ::GetWindowTextW(titled.host->hwnd(), text, 64);
  EXPECT_STREQ(text, L"Tarnwick \u2014 \u00e9t\u00e9");

  options.MainWindow.Title = std::string("Tarn\0wick", 9);
  HostUnderTest untitled = makeHost(options);
  ASSERT_NE(untitled.host, nullptr);
  EXPECT_EQ(::GetWindowTextLengthW(untitled.host->hwnd()), 0);
  ::DestroyWindow(titled.host->hwnd());
  ::DestroyWindow(untitled.host->hwnd());
}

TEST(HostWindow, TwoHostsInOneProcessBothWorkAndAreRegistered) {
  HostUnderTest first = makeHost();
  HostUnderTest second = makeHost();
  ASSERT_NE(first.host, nullptr);
  ASSERT_NE(second.host, nullptr);
  EXPECT_NE(first.host->hwnd(), second.host->hwnd());
  EXPECT_EQ(getWindowContext(reinterpret_cast<std::uintptr_t>(first.host->hwnd())), first.host);
  EXPECT_EQ(getWindowContext(reinterpret_cast<std::uintptr_t>(second.host->hwnd())), second.host);
  EXPECT_EQ(getWindowContext(0x1234), nullptr);
  // Both windows answer through the host's window procedure.
  first.browser->calls.clear();
  second.browser->calls.clear();
  ::SendMessageW(second.host->hwnd(), WM_SIZE, 0, 0);
  EXPECT_TRUE(first.browser->calls.empty());
  EXPECT_EQ(second.browser->calls, std::vector<std::string>{"Resize"});
  ::DestroyWindow(first.host->hwnd());
  ::DestroyWindow(second.host->hwnd());
}

// Windows refuses to create the window (here a CBT hook vetoes it): there is
// nothing to configure, register or embed into, and construction fails.
TEST(HostWindow, AWindowThatCannotBeCreatedFailsConstruction) {
  struct Veto {
    HHOOK hook = ::SetWindowsHookExW(
        WH_CBT,
        [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
          if (code == HCBT_CREATEWND) return 1;
          return ::CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, ::GetCurrentThreadId());
    ~Veto() { ::UnhookWindowsHookEx(hook); }
  };
  int configured = 0;
  HostOptions options = defaultHostOptions();
  options.MainWindow.ConfigureWindow = [&](std::uintptr_t) { ++configured; };
  HostUnderTest h{};
  {
    Veto veto;
    h = makeHost(options);
  }
  EXPECT_EQ(h.host, nullptr);
  EXPECT_EQ(configured, 0);
  EXPECT_TRUE(h.browser->calls.empty());
  EXPECT_EQ(getWindowContext(0), nullptr);
}

TEST(HostWindow, EmbedThenResizeAndFailureSkipsResize) {
  HostUnderTest ok = makeHost();
  ASSERT_NE(ok.host, nullptr);
  EXPECT_EQ(ok.browser->embedded_window, reinterpret_cast<std::uintptr_t>(ok.host->hwnd()));
  auto embed = std::find(ok.browser->calls.begin(), ok.browser->calls.end(), "Embed");
  ASSERT_NE(embed, ok.browser->calls.end());
  ASSERT_NE(embed + 1, ok.browser->calls.end());
  EXPECT_EQ(*(embed + 1), "Resize");
  EXPECT_EQ(embed + 2, ok.browser->calls.end());

  HostUnderTest failed =
      makeHost(defaultHostOptions(), [](RecordingBrowser& b) { b.embed_result = Error("no browser"); });
  EXPECT_EQ(failed.host, nullptr);
  EXPECT_EQ(failed.browser->calls.back(), "Embed");
  HWND window = reinterpret_cast<HWND>(failed.browser->embedded_window);
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_NE(getWindowContext(failed.browser->embedded_window), nullptr);
  ::DestroyWindow(ok.host->hwnd());
  ::DestroyWindow(window);
}

// Windows hands a destroyed window's handle value to later windows. A host
// must forget its window when it is destroyed, or messages for the new window
// (those sent while it is created, before any host could claim it) reach the
// old host, and the old host's Destroy closes the new window.
TEST(HostWindow, ADestroyedWindowLeavesNoTraceOfItsHost) {
  discardQuit();
  HostUnderTest first = makeHost();
  HostUnderTest second = makeHost();
  first.host->SetSize(700, 500, HintMin);
  const HWND old_window = first.host->hwnd();
  ::DestroyWindow(old_window);
  discardQuit();

  EXPECT_EQ(first.host->hwnd(), nullptr);
  EXPECT_EQ(getWindowContext(reinterpret_cast<std::uintptr_t>(old_window)), nullptr);
  EXPECT_EQ(getWindowContext(reinterpret_cast<std::uintptr_t>(second.host->hwnd())), second.host);

  // Stand-in for a new window that got the old handle value: the size query
  // Windows sends while creating it must not get the old host's limits.
  MINMAXINFO info{};
  info.ptMinTrackSize = {11, 12};
  first.browser->calls.clear();
  wndproc(old_window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  wndproc(old_window, WM_SIZE, 0, 0);
  EXPECT_EQ(info.ptMinTrackSize.x, 11);
  EXPECT_EQ(info.ptMinTrackSize.y, 12);
  EXPECT_TRUE(first.browser->calls.empty());

  // Destroy and SetSize on the old host reach no window at all, not even the
  // thread (a close posted to a null window would land in the thread's queue).
  first.host->Destroy();
  first.host->SetSize(800, 600, HintNone);
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE) && msg.message == WM_CLOSE);
  pumpPending();
  EXPECT_TRUE(::IsWindow(second.host->hwnd()));
  ::DestroyWindow(second.host->hwnd());
  discardQuit();
}

}  // namespace
}  // namespace webview2::testing
