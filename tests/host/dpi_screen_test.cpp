// The window on a 3840 x 2160 screen at the scale the session set (96 or 192
// DPI, named by TARNWICK_TEST_DPI): the host's window in this process, which is
// made per-monitor DPI aware as the product's manifest makes Tarnwick.exe, and
// Tarnwick.exe itself.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/host/host_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"

namespace webview2::testing {
namespace {

// Before any window: the awareness of a process cannot change once it has one.
// What was asked for and how it went, for the failure message.
struct Awareness {
  bool set = false;
  DWORD error = 0;
};
const Awareness kPerMonitorAware = [] {
  Awareness a;
  // Wine may start a program without a manifest per-monitor aware already,
  // and then refuses to set it again.
  a.set = ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
          ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) ||
          ::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()) == DPI_AWARENESS_PER_MONITOR_AWARE;
  if (!a.set) a.error = ::GetLastError();
  return a;
}();

UINT SessionDpi() {
  const char* value = std::getenv("TARNWICK_TEST_DPI");
  return value == nullptr ? 0 : static_cast<UINT>(std::strtoul(value, nullptr, 10));
}

struct Expected {
  UINT dpi;
  RECT shell_window;   // 1440 x 960 at 96 DPI, centred
  SIZE shell_minimum;  // 980 x 680 at 96 DPI
  RECT large_window;   // 2000 x 1200 at 96 DPI, centred, fitted to the work area
};

const Expected* ForThisSession() {
  static const Expected table[] = {
      {96, {1200, 600, 1200 + 1440, 600 + 960}, {980, 680}, {920, 480, 920 + 2000, 480 + 1200}},
      {192, {480, 120, 480 + 2880, 120 + 1920}, {1960, 1360}, {0, 0, 3840, 2160}},  // 4000 x 2400 does not fit
  };
  for (const auto& e : table) {
    if (e.dpi == SessionDpi()) return &e;
  }
  return nullptr;
}

void ExpectRect(const RECT& actual, const RECT& expected, const char* what) {
  EXPECT_EQ(actual.left, expected.left) << what;
  EXPECT_EQ(actual.top, expected.top) << what;
  EXPECT_EQ(actual.right, expected.right) << what;
  EXPECT_EQ(actual.bottom, expected.bottom) << what;
}

class DpiScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kPerMonitorAware.set) << "error " << kPerMonitorAware.error << ", awareness now "
                                      << ::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext());
    expected_ = ForThisSession();
    ASSERT_NE(expected_, nullptr) << "TARNWICK_TEST_DPI names no scale of this test: " << SessionDpi();
    // The session's screen and scale really are in force, or nothing below means anything.
    ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 3840);
    ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 2160);
    ASSERT_EQ(::GetDpiForSystem(), expected_->dpi);
    RECT work{};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_TRUE(work.left == 0 && work.top == 0 && work.right == 3840 && work.bottom == 2160)
        << "the expected figures assume a work area of the whole screen";
  }
  const Expected* expected_ = nullptr;
};

TEST_F(DpiScreen, TheShellsWindowIsScaledAndCentredAndSoIsItsMinimum) {
  HostOptions options = defaultHostOptions();
  options.MainWindow.Width = 1440;
  options.MainWindow.Height = 960;
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  HWND window = h.host->hwnd();
  EXPECT_EQ(::GetDpiForWindow(window), expected_->dpi);
  ExpectRect(windowRect(window), expected_->shell_window, "at creation");
  h.host->SetSize(980, 680, HintMin);
  ::SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT shrunk = windowRect(window);
  EXPECT_EQ(shrunk.right - shrunk.left, expected_->shell_minimum.cx);
  EXPECT_EQ(shrunk.bottom - shrunk.top, expected_->shell_minimum.cy);
  ::DestroyWindow(window);
}

// Chosen: a window that does not fit is cut to the monitor's work area and
// kept inside it (centred where it fits), so its title bar and frame stay in
// reach; Windows itself would leave it hanging off the screen.
TEST_F(DpiScreen, AWindowTooLargeForTheScreenFitsTheWorkArea) {
  HostOptions options = defaultHostOptions();
  options.MainWindow.Width = 2000;
  options.MainWindow.Height = 1200;
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  ExpectRect(windowRect(h.host->hwnd()), expected_->large_window, "2000 x 1200 at 96 DPI");
  ::DestroyWindow(h.host->hwnd());
}

// Whether the simulated runtime's trace shows the start page loaded: the
// shell records its minimum size once the browser is ready.
bool StartPageLoaded(const std::wstring& trace_path) {
  for (int i = 0; i < 300; ++i) {
    std::ifstream trace(tarnwick::testing::Narrow(trace_path));
    std::string line;
    while (std::getline(trace, line)) {
      if (line.find("\"DocumentCreated\"") != std::string::npos) return true;
    }
    ::Sleep(100);
  }
  return false;
}

TEST_F(DpiScreen, TarnwickExeOpensAtTheScaleOfTheScreen) {
  tarnwick::testing::TempFolder temp;
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const tarnwick::testing::LocalAppDataFolder local(temp.Path());
  tarnwick::testing::ChildProcess app;
  ASSERT_TRUE(app.Start(tarnwick::testing::ThisProgramFolder() + L"\\" TARNWICK_EXE_RELATIVE_PATH, L"",
                        {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", 60000);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(StartPageLoaded(trace_path));
  const RECT opened = windowRect(window);
  ::SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT shrunk = windowRect(window);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  tarnwick::testing::ChildResult result = app.Wait(60000);
  ExpectRect(opened, expected_->shell_window, "Tarnwick.exe");
  EXPECT_EQ(shrunk.right - shrunk.left, expected_->shell_minimum.cx);
  EXPECT_EQ(shrunk.bottom - shrunk.top, expected_->shell_minimum.cy);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
}

}  // namespace
}  // namespace webview2::testing
