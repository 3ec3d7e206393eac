// The application id Tarnwick.exe takes for its taskbar group and its
// notifications' name. Wine's SetCurrentProcessExplicitAppUserModelID does
// nothing and its Get... answers E_NOTIMPL, so the test reads the call the
// program makes, under the debugging interface, and when it makes it: before
// any window of the process, its COM apartment's hidden one included.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tarnwick/build_settings.h"
#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/watched_calls.h"

namespace tarnwick::testing {
namespace {

constexpr std::size_t kAppId = 0;
constexpr std::size_t kWindow = 1;

TEST(ApplicationId, IsAskedForOnceBeforeTheFirstWindow) {
  TempFolder temp;
  const LocalAppDataFolder local(temp.Path());
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  using Then = WatchedCalls::Then;
  WatchedCalls watched({{L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID", Then::kReturnOk},
                        {L"user32.dll", "CreateWindowExW", Then::kRun}});
  ASSERT_TRUE(watched.Start(ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH, L"",
                            {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = watched.Process().WaitForWindow(L"webview", kAppTimeoutMs);
  ASSERT_NE(window, nullptr) << "the windows were created through the breakpoint";
  ASSERT_TRUE(watched.Armed());
  EXPECT_TRUE(WaitForStartPage(trace_path)) << "the program went on as without a debugger";

  const auto calls = watched.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().watch, kAppId) << "a window was created before the id was asked for";
  std::size_t ids = 0;
  std::size_t windows = 0;
  for (const auto& call : calls) {
    if (call.watch == kAppId) {
      ++ids;
      EXPECT_EQ(call.text, tarnwick::settings::kAppUserModelId);
    } else if (call.watch == kWindow) {
      ++windows;
    }
  }
  EXPECT_EQ(ids, 1u);
  // The host's window, and whatever the system made for the thread.
  EXPECT_GE(windows, 1u) << "no window came through CreateWindowExW";

  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ChildResult result = watched.Process().Wait(kAppTimeoutMs);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
}

}  // namespace
}  // namespace tarnwick::testing
