// The failure table row by row, each in a child process: its exit status and
// the last line it logged.

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/log_line.h"
#include "webview2/base/win32.h"

namespace {

using tarnwick::testing::TempFolder;

// A probe that could not be started leaves these defaults, status 0 and no output, which read like
// a healthy run; RunProbe has by then failed the test through ADD_FAILURE.
struct ProbeResult {
  DWORD exit_code = 0;
  bool timed_out = false;
  std::string output;  // standard error and output, as they came
};

// Runs the probe with its output going to a file rather than a pipe: under
// Wine a helper process that the child starts may inherit a pipe's write end
// and hold it open for good, so waiting for the pipe's end would hang.
ProbeResult RunProbe(const std::wstring& mode, const std::wstring& script, const std::wstring& out_path) {
  ProbeResult result;
  // The child gets this process's environment, since CreateProcessW is passed no other, so the
  // script path goes in here and a trace path set earlier is taken out.
  SetEnvironmentVariableW(L"TARNWICK_SIM_SCRIPT", script.c_str());
  SetEnvironmentVariableW(L"TARNWICK_SIM_TRACE", nullptr);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // CREATE_ALWAYS empties what the previous row left. Write sharing lets the next row open the
  // file again even while a leftover helper process holds the inherited handle.
  HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot create " << tarnwick::testing::Narrow(out_path);
    return result;
  }
  const std::wstring program = tarnwick::testing::ThisProgramFolder() + L"\\edge_chromium_probe.exe";
  // The quoted path becomes argv[0] and the mode argv[1]. The string is not const because
  // CreateProcessW may write into its command line.
  std::wstring command = L"\"" + program + L"\" " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  const BOOL started =
      CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  CloseHandle(out);
  if (!started) {
    ADD_FAILURE() << "cannot start the probe: " << GetLastError();
    return result;
  }
  if (WaitForSingleObject(info.hProcess, 30000) == WAIT_TIMEOUT) {
    result.timed_out = true;
    // TerminateProcess only starts the ending; the wait after it makes the exit code final and
    // lets the output be read once the probe has gone.
    TerminateProcess(info.hProcess, 99);
    WaitForSingleObject(info.hProcess, INFINITE);
  }
  GetExitCodeProcess(info.hProcess, &result.exit_code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::ifstream file(out_path.c_str(), std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return result;
}

// Trailing line ends are dropped first, or the last line would come out empty. "a\r\nb\r\n" is
// trimmed to "a\r\nb", its last line feed is at index 2, and "b" is returned; empty output gives
// an empty string.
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
    // Left empty, it is found at position 0 of any output, so the check on it passes.
    const char* cause = "";  // a line logged before the last one
  };
  // The probe exits with 3 when Embed's error wraps a cause, with 1 when it wraps none or the
  // browser failed later, and with 4 when a mode other than embed ran to its end. The com-mta mode
  // exits with 0 before it makes a browser.
  const Row rows[] = {
      {"healthy start", "embed", "{}", 0, ""},
      {"loader result 1 is a failure", "embed", R"({"entryResult":"0x1"})", 3, "WebView2 could not be created",
       "Result: 00000001"},
      {"loader result negative", "embed", R"({"entryResult":"0x80070002"})", 3, "WebView2 could not be created",
       "Result: 80070002"},
      {"environment creation failed", "embed", R"({"environment":{"hresult":"0x80004005"}})", 1,
       "Creating environment failed with 80004005"},
      {"controller creation failed", "embed", R"({"controller":{"hresult":"0x8007000e"}})", 1,
       "Creating controller failed with 8007000e"},
      {"Eval with a NUL", "eval-nul", "{}", 1, "the script contains a NUL character at byte 1"},
      {"browser process exited once: a new one, and on", "restart",
       R"({"pages":{"https://app.test/start":[{"event":"processFailed","kind":0,"times":1}]}})", 4,
       "Warning: the browser process exited; starting a new one"},
      {"browser process exits on every load: fatal at the limit", "restart",
       R"({"pages":{"https://app.test/start":[{"event":"processFailed","kind":0}]}})", 1,
       "The browser process keeps exiting; giving up"},
      {"COM refused: warning, start-up goes on", "com-mta", "{}", 0, "Warning: CoInitializeEx call failed: E=80010106"},
      {"no single-threaded apartment: the runtime refuses", "no-com", "{}", 3, "WebView2 could not be created",
       "Result: 80010106"},
  };
  TempFolder folder;
  const std::wstring script = folder.Path() + L"\\script.json";
  const std::wstring output = folder.Path() + L"\\output.txt";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The temporary stream is closed at the end of this statement, so the whole script is written
    // before the probe starts.
    std::ofstream(script.c_str(), std::ios::binary) << row.script;
    const std::wstring mode(row.mode, row.mode + std::char_traits<char>::length(row.mode));
    const ProbeResult result = RunProbe(mode, script, output);
    ASSERT_FALSE(result.timed_out) << result.output;
    EXPECT_EQ(result.exit_code, row.status) << result.output;
    if (row.line.empty()) {
      EXPECT_EQ(result.output, "");
    } else {
      EXPECT_TRUE(tarnwick::testing::IsLogLine(LastLine(result.output), row.line)) << result.output;
      EXPECT_NE(result.output.find(row.cause), std::string::npos) << result.output;
    }
  }
}

}  // namespace
