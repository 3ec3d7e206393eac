// Tarnwick.exe between runs and beside itself, under one wineserver: the
// window opens where the user left it, and with the zoom it had, also after
// Windows ended the session or a failed browser ended the program. The one
// instance per profile folder: instance/single_instance_test.cpp.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "tarnwick/build_settings.h"
#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/watched_calls.h"

namespace tarnwick::testing {
namespace {

constexpr DWORD kTimeoutMs = kAppTimeoutMs;

std::wstring TarnwickWithRuntimeExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH;
}

std::wstring RecordPath(const TempFolder& temp) {
  return temp.Path() + L"\\Dorvenmoor\\Tarnwick\\window-placement";
}
std::wstring ZoomRecordPath(const TempFolder& temp) {
  return temp.Path() + L"\\Dorvenmoor\\Tarnwick\\zoom";
}

const std::string kApp = std::string("https://") + tarnwick::settings::kAppHost;

// The simulated runtime's script: `events` on every load of the start page.
std::string StartPageScript(const std::string& events) {
  return std::string(R"({"pages": {")") + tarnwick::settings::kStartUrl + R"(": [)" + events + "]}}";
}

bool Shown(const std::wstring& trace_path, const std::string& uri) {
  const auto shown = [&uri](const std::vector<Json>& trace) {
    return !Lines(trace, "outcome", "event", "DocumentCreated").empty() &&
           Lines(trace, "outcome", "event", "DocumentCreated").back().value("uri", "") == uri;
  };
  return shown(WaitForTrace(trace_path, shown));
}

std::optional<std::string> ReadWhole(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of the program on `temp`'s profile: started, its window handed to
// `act` once the start page is in, then closed as the close button does.
struct RunSeen {
  RECT frame{};
  bool maximized = false;
  ChildResult result;
};
RunSeen RunOnce(const TempFolder& temp, const std::function<void(HWND)>& act = {}) {
  RunSeen run;
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const LocalAppDataFolder local(temp.Path());
  ChildProcess app;
  EXPECT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"", {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  EXPECT_NE(window, nullptr);
  if (window == nullptr) return run;
  EXPECT_TRUE(WaitForStartPage(trace_path));
  ::GetWindowRect(window, &run.frame);
  run.maximized = ::IsZoomed(window) != FALSE;
  if (act) act(window);
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  run.result = app.Wait(kTimeoutMs);
  ::DeleteFileW(trace_path.c_str());
  return run;
}

void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

// The window of today's first start on the 1920x1080 test screen.
constexpr RECT kCentredDefault{240, 60, 1680, 1020};

TEST(RememberedWindow, OpensWhereItWasClosedAndMaximisedAgain) {
  TempFolder temp;
  const RunSeen moved = RunOnce(
      temp, [](HWND window) { ::SetWindowPos(window, nullptr, 130, 90, 1200, 800, SWP_NOZORDER | SWP_NOACTIVATE); });
  ASSERT_EQ(moved.result.exit_code, 0u) << moved.result.stderr_text;
  ExpectRect(moved.frame, kCentredDefault);  // nothing saved before the first close
  const auto record = ReadWhole(RecordPath(temp));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, "tarnwick-window 1 130 90 1330 890 0 0 0 1920 1080 96\n");
  EXPECT_FALSE(ReadWhole(RecordPath(temp) + L".tmp").has_value()) << "the temporary file was renamed";

  const RunSeen again = RunOnce(temp, [](HWND window) { ::ShowWindow(window, SW_MAXIMIZE); });
  ASSERT_EQ(again.result.exit_code, 0u) << again.result.stderr_text;
  ExpectRect(again.frame, {130, 90, 1330, 890});
  EXPECT_FALSE(again.maximized);

  // Maximised, the frame it restores to is kept.
  EXPECT_EQ(ReadWhole(RecordPath(temp)).value_or(""), "tarnwick-window 1 130 90 1330 890 1 0 0 1920 1080 96\n");

  // Wine answers GetWindowPlacement for another process's window with its
  // present frame, so the frame it restores to is seen by restoring it.
  RECT restored{};
  const RunSeen maximized = RunOnce(temp, [&restored](HWND window) {
    ::ShowWindow(window, SW_RESTORE);
    PollFor([&] { return !::IsZoomed(window); });
    ::GetWindowRect(window, &restored);
  });
  ASSERT_EQ(maximized.result.exit_code, 0u) << maximized.result.stderr_text;
  EXPECT_TRUE(maximized.maximized);
  ExpectRect(restored, {130, 90, 1330, 890});
}

// Records the program did not write, or that no longer fit: the window opens
// in today's centred default, or fitted to the screen.
TEST(RememberedWindow, ARecordThatDoesNotFitGivesTheDefaultOrIsFitted) {
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1920) << "the cases assume the 1920x1080 test screen";
  ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 1080);
  const struct {
    const char* name;
    std::string record;
    RECT expected;
    bool maximized;
  } cases[] = {
      {"corrupt", "tarnwick-window 1 130 90 garbage\n", kCentredDefault, false},
      {"binary", std::string("\x00\xff\x13\x37", 4), kCentredDefault, false},
      {"a monitor that is gone", "tarnwick-window 1 2000 100 3200 900 1 1920 0 3840 1080 96\n", kCentredDefault, false},
      {"off the monitor", "tarnwick-window 1 -3000 100 -1800 900 0 0 0 1920 1080 96\n", kCentredDefault, false},
      {"partly off, moved in",
       "tarnwick-window 1 1500 700 2700 1500 0 0 0 1920 1080 96\n",
       {720, 280, 1920, 1080},
       false},
      {"saved at twice the scale",
       "tarnwick-window 1 200 100 2600 1700 0 0 0 1920 1080 192\n",
       {100, 50, 1300, 850},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    ASSERT_TRUE(::CreateDirectoryW((temp.Path() + L"\\Dorvenmoor").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((temp.Path() + L"\\Dorvenmoor\\Tarnwick").c_str(), nullptr));
    WriteFile(RecordPath(temp), c.record);
    const RunSeen run = RunOnce(temp);
    EXPECT_EQ(run.result.exit_code, 0u) << run.result.stderr_text;
    ExpectRect(run.frame, c.expected);
    EXPECT_EQ(run.maximized, c.maximized);
    // Closing replaces the record with a good one.
    const auto rewritten = ReadWhole(RecordPath(temp));
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_TRUE(rewritten->starts_with("tarnwick-window 1 ")) << *rewritten;
  }
}

// Windows ends the session (a sign-out, a shutdown, a restart for updates):
// wineboot --end-session does as Windows does, WM_QUERYENDSESSION, then
// WM_ENDSESSION, then the process is ended without WM_DESTROY. The window
// moved and the zoom changed that day are there at the next start, and
// Windows was asked to start the program again at the page the user was on
// (read from the call itself: Wine's RegisterApplicationRestart does
// nothing). Started with that command line, as Windows would, it is back.
TEST(RememberedWindow, KeptWhenWindowsEndsTheSessionAndBackAtThePageAfterARestart) {
  TempFolder temp;
  const LocalAppDataFolder local(temp.Path());
  const std::wstring script_path = temp.Path() + L"\\script.json";
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const std::string page = kApp + "/projects/42?tab=files";
  WriteFile(script_path, StartPageScript(R"({"event": "zoom", "factor": 1.25, "times": 1},
                                            {"event": "link", "uri": ")" +
                                         page + R"(", "times": 1})"));
  WatchedCalls registrations(L"kernel32.dll", "RegisterApplicationRestart");
  ASSERT_TRUE(
      registrations.Start(TarnwickWithRuntimeExe(), L"",
                          {{L"TARNWICK_SIM_TRACE", false, trace_path}, {L"TARNWICK_SIM_SCRIPT", false, script_path}}));
  HWND window = registrations.Process().WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(registrations.Armed());
  ASSERT_TRUE(Shown(trace_path, page));
  ::SetWindowPos(window, nullptr, 130, 90, 1200, 800, SWP_NOZORDER | SWP_NOACTIVATE);
  constexpr std::uint64_t kNotAfterACrash = RESTART_NO_CRASH | RESTART_NO_HANG;
  const auto at_start = registrations.Calls();
  EXPECT_EQ(at_start.size(), 1u) << "registered once the window is up";
  if (!at_start.empty()) {
    EXPECT_EQ(at_start[0].text, L"") << "the start page: no link";
    EXPECT_EQ(at_start[0].second, kNotAfterACrash);
  }

  ChildProcess end_session;
  ASSERT_TRUE(end_session.Start(L"C:\\windows\\system32\\wineboot.exe", L"--end-session", {}));
  EXPECT_FALSE(end_session.Wait(kTimeoutMs).timed_out);
  const ChildResult ended = registrations.Process().Wait(kTimeoutMs);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.stderr_text, "");

  EXPECT_EQ(ReadWhole(RecordPath(temp)).value_or(""), "tarnwick-window 1 130 90 1330 890 0 0 0 1920 1080 96\n");
  EXPECT_EQ(ReadWhole(ZoomRecordPath(temp)).value_or(""), "tarnwick-zoom 1 1250\n");
  const auto calls = registrations.Calls();
  ASSERT_GE(calls.size(), 2u);
  const std::wstring command_line = calls.back().text;
  EXPECT_EQ(command_line, L"\"tarnwick://open/projects/42?tab=files\"");
  for (const auto& call : calls) EXPECT_EQ(call.second, kNotAfterACrash);

  const std::wstring next_trace = temp.Path() + L"\\next.jsonl";
  ChildProcess next;
  ASSERT_TRUE(next.Start(TarnwickWithRuntimeExe(), command_line, {{L"TARNWICK_SIM_TRACE", false, next_trace}}));
  HWND again = next.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(Shown(next_trace, page));
  RECT frame{};
  ::GetWindowRect(again, &frame);
  ExpectRect(frame, {130, 90, 1330, 890});
  const auto zooms = Lines(ReadTrace(next_trace), "call", "method", "put_ZoomFactor");
  ASSERT_FALSE(zooms.empty());
  EXPECT_EQ(zooms.front().value("value", 0.0), 1.25);
  ::PostMessageW(again, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(next.Wait(kTimeoutMs).exit_code, 0u);
}

// A browser that keeps failing ends the program (status 1, after its box):
// the window moved and the zoom changed before that are kept.
TEST(RememberedWindow, KeptBeforeAFailedBrowserEndsTheProgram) {
  TempFolder temp;
  const LocalAppDataFolder local(temp.Path());
  const std::wstring script_path = temp.Path() + L"\\script.json";
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  WriteFile(script_path, StartPageScript(R"({"event": "zoom", "factor": 1.25, "times": 1},
                                            {"event": "processFailed", "kind": 0, "after": 1500})"));
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"TARNWICK_SIM_TRACE", false, trace_path}, {L"TARNWICK_SIM_SCRIPT", false, script_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitForStartPage(trace_path));
  ::SetWindowPos(window, nullptr, 130, 90, 1200, 800, SWP_NOZORDER | SWP_NOACTIVATE);
  const ChildResult ended = app.Wait(kTimeoutMs);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_code, 1u) << ended.stderr_text;
  EXPECT_NE(ended.stderr_text.find("The browser process keeps exiting; giving up"), std::string::npos)
      << ended.stderr_text;
  EXPECT_EQ(ReadWhole(RecordPath(temp)).value_or(""), "tarnwick-window 1 130 90 1330 890 0 0 0 1920 1080 96\n");
  EXPECT_EQ(ReadWhole(ZoomRecordPath(temp)).value_or(""), "tarnwick-zoom 1 1250\n");
}

}  // namespace
}  // namespace tarnwick::testing
