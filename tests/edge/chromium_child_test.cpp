// The failure table row by row, each in a child process: its exit status and
// the last line it logged.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/log_line.h"
#include "webview2/w32/w32.h"

namespace {

using tarnwick::testing::ChildProcess;
using tarnwick::testing::ChildResult;
using tarnwick::testing::TempFolder;

std::string LastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

TEST(ChromiumFailureTable, EachRowsExitStatusAndLastLine) {
  struct Row {
    const char* name;
    const char* mode;
    const char* script;
    DWORD status;
    std::string line;
  };
  const Row rows[] = {
      {"healthy start", "embed", "{}", 0, ""},
      {"loader result 1 is a failure", "embed", R"({"entryResult":"0x1"})", 3, "Result: 00000001"},
      {"loader result negative", "embed", R"({"entryResult":"0x80070002"})", 3, "Result: 80070002"},
      {"environment creation failed", "embed", R"({"environment":{"hresult":"0x80004005"}})", 1,
       "Creating environment failed with 80004005"},
      {"controller creation failed", "embed", R"({"controller":{"hresult":"0x8007000e"}})", 1,
       "Creating controller failed with 8007000e"},
      {"Eval with a NUL", "eval-nul", "{}", 1, "the script contains a NUL character at byte 1"},
      {"request of a resource event unreadable", "resource",
       R"({"faults":[{"call":"ICoreWebView2WebResourceRequestedEventArgs.get_Request","hresult":"0x80004005"}],
           "pages":{"https://app.test/start":[{"event":"resource","uri":"https://app.test/a.js"}]}})",
       1, "80004005: " + webview2::w32::ErrorText(0x80004005)},
      {"COM refused: warning, start-up goes on", "com-mta", "{}", 0,
       "Warning: CoInitializeEx call failed: E=80010106"},
      {"no single-threaded apartment: the runtime refuses", "no-com", "{}", 3, "Result: 80010106"},
  };
  TempFolder folder;
  const std::wstring program =
      tarnwick::testing::ThisProgramFolder() + L"\\edge_chromium_probe.exe";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring script = folder.Path() + L"\\script.json";
    std::ofstream(script.c_str(), std::ios::binary) << row.script;
    ChildProcess child;
    const std::wstring mode(row.mode, row.mode + std::char_traits<char>::length(row.mode));
    ASSERT_TRUE(
        child.Start(program, mode,
                    {{L"TARNWICK_SIM_SCRIPT", false, script}, {L"TARNWICK_SIM_TRACE", true, L""}}));
    const ChildResult result = child.Wait(30000);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, row.status) << result.stderr_text;
    if (row.line.empty()) {
      EXPECT_EQ(result.stderr_text, "");
    } else {
      EXPECT_TRUE(tarnwick::testing::IsLogLine(LastLine(result.stderr_text), row.line))
          << result.stderr_text;
    }
  }
}

}  // namespace
