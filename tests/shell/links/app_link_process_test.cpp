// tarnwick: links given to Tarnwick.exe under one wineserver: a cold start
// opens the linked page, a later start hands its link to the running window,
// forged hand-overs change nothing, and a start that waits on a first one
// that ends gets a window of its own.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tarnwick/build_settings.h"
#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

const std::string kApp = std::string("https://") + tarnwick::settings::kAppHost;
constexpr wchar_t kLink[] = L"tarnwick://open/projects/42?tab=files#note-3";
const std::string kLinkedPage = kApp + "/projects/42?tab=files#note-3";
constexpr ULONGLONG kHandOverMs = 10000;
// A hand-over's tag as any program of the session would write it.
constexpr ULONG_PTR kTag = 0x4b4e494c4b575254ull;

std::wstring TarnwickWithRuntimeExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH;
}

std::vector<std::string> Navigations(const std::wstring& trace_path) {
  std::vector<std::string> uris;
  for (const Json& line : Lines(ReadTrace(trace_path), "call", "method", "Navigate")) {
    uris.push_back(line.value("uri", ""));
  }
  return uris;
}

bool Loaded(const std::wstring& trace_path, const std::string& uri) {
  const auto trace = WaitForTrace(trace_path, [&](const std::vector<Json>& t) {
    return !Lines(t, "outcome", "event", "DocumentCreated").empty() &&
           Lines(t, "outcome", "event", "DocumentCreated").back().value("uri", "") == uri;
  });
  const auto documents = Lines(trace, "outcome", "event", "DocumentCreated");
  return !documents.empty() && documents.back().value("uri", "") == uri;
}

std::wstring Quoted(const std::wstring& argument) {
  return L"\"" + argument + L"\"";
}

// One Tarnwick on a profile of its own, its runtime tracing to `trace`.
struct App {
  TempFolder temp;
  LocalAppDataFolder local{temp.Path()};
  std::wstring trace = temp.Path() + L"\\trace.jsonl";
  std::vector<EnvironmentChange> Environment(const std::wstring& trace_path) const {
    return {{L"TARNWICK_SIM_TRACE", false, trace_path}, {L"TARNWICK_SIM_SCRIPT", true, L""}};
  }
  // The environment of a start on the app's trace whose runtime follows `script`.
  std::vector<EnvironmentChange> Scripted(const std::string& script) {
    const std::wstring path = temp.Path() + L"\\script-" + std::to_wstring(++scripts) + L".json";
    WriteFile(path, script);
    return {{L"TARNWICK_SIM_TRACE", false, trace}, {L"TARNWICK_SIM_SCRIPT", false, path}};
  }
  int scripts = 0;
};

ChildResult Close(ChildProcess& process, HWND window) {
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return process.Wait(kAppTimeoutMs);
}

TEST(AppLinks, AColdStartOpensTheLinkedPage) {
  App app;
  ChildProcess first;
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), Quoted(kLink), app.Environment(app.trace)));
  HWND window = first.WaitForWindow(L"webview", kAppTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Loaded(app.trace, kLinkedPage));
  EXPECT_EQ(Navigations(app.trace), std::vector<std::string>{kLinkedPage}) << "the start page is never loaded";
  const ChildResult result = Close(first, window);
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_EQ(result.stderr_text, "");
}

// The log line names why, never the link: its query may carry a token.
TEST(AppLinks, ARefusedLinkStartsAtTheUsualPageWithOneLine) {
  const struct {
    const char* name;
    std::wstring arguments;
    std::string reason;
  } cases[] = {
      {"javascript", L"\"javascript:alert('s3cret')\"", "it is not a tarnwick://open/ link"},
      {"another host", L"https://elsewhere.example/?token=s3cret", "it is not a tarnwick://open/ link"},
      {"no //open/", L"tarnwick:projects/42?token=s3cret", "it is not a tarnwick://open/ link"},
      {"a second argument", L"tarnwick://open/a?token=s3cret --x", "the program was given more than one argument"},
      {"above the root", L"tarnwick://open/../x?token=s3cret", "a .. segment leaves the app's path"},
      {"a space", L"\"tarnwick://open/a b?token=s3cret\"", "it holds characters or escapes a link may not hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    ChildProcess first;
    ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), c.arguments, app.Environment(app.trace)));
    HWND window = first.WaitForWindow(L"webview", kAppTimeoutMs);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Loaded(app.trace, tarnwick::settings::kStartUrl));
    EXPECT_EQ(Navigations(app.trace), std::vector<std::string>{tarnwick::settings::kStartUrl});
    const ChildResult result = Close(first, window);
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_TRUE(IsSingleLogLine(result.stderr_text, "The link given to Tarnwick was not opened: " + c.reason))
        << result.stderr_text;
    EXPECT_EQ(result.stderr_text.find("s3cret"), std::string::npos);
  }
}

TEST(AppLinks, ASecondStartHandsItsLinkToTheRunningWindow) {
  App app;
  ChildProcess first;
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", app.Environment(app.trace)));
  HWND window = first.WaitForWindow(L"webview", kAppTimeoutMs);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitForStartPage(app.trace));

  // Minimised, and another program's window in front.
  ::ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(PollFor([&] { return ::IsIconic(window) != FALSE; }));
  HWND other = ::CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ::SetForegroundWindow(other);
  ASSERT_TRUE(PollFor([&] { return ::GetForegroundWindow() == other; }));

  const ULONGLONG started = ::GetTickCount64();
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), Quoted(kLink), app.Environment(app.trace)));
  const ChildResult ended = second.Wait(kAppTimeoutMs);
  EXPECT_LT(::GetTickCount64() - started, kHandOverMs) << "the second start exits at once";
  EXPECT_EQ(ended.exit_code, 0u);
  EXPECT_EQ(ended.stderr_text, "");
  EXPECT_TRUE(Loaded(app.trace, kLinkedPage));
  EXPECT_EQ(Navigations(app.trace), (std::vector<std::string>{tarnwick::settings::kStartUrl, kLinkedPage}));
  EXPECT_TRUE(PollFor([&] { return !::IsIconic(window) && ::GetForegroundWindow() == window; }))
      << "minimised: " << ::IsIconic(window) << ", in front: " << (::GetForegroundWindow() == window);

  // A link that is refused leaves the page as it is; the window still comes forward.
  ::SetForegroundWindow(other);
  ASSERT_TRUE(PollFor([&] { return ::GetForegroundWindow() == other; }));
  ChildProcess refused;
  ASSERT_TRUE(refused.Start(TarnwickWithRuntimeExe(), L"https://elsewhere.example/", app.Environment(app.trace)));
  const ChildResult refused_end = refused.Wait(kAppTimeoutMs);
  EXPECT_EQ(refused_end.exit_code, 0u);
  EXPECT_TRUE(IsSingleLogLine(refused_end.stderr_text,
                              "The link given to Tarnwick was not opened: it is not a tarnwick://open/ link"))
      << refused_end.stderr_text;
  EXPECT_TRUE(PollFor([&] { return ::GetForegroundWindow() == window; }));
  ::DestroyWindow(other);

  EXPECT_EQ(Navigations(app.trace), (std::vector<std::string>{tarnwick::settings::kStartUrl, kLinkedPage}));
  EXPECT_EQ(Lines(ReadTrace(app.trace), "entry").size(), 1u) << "one browser";
  const ChildResult result = Close(first, window);
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_EQ(result.stderr_text, "");
}

HWND ReceiverOf(DWORD process_id) {
  for (HWND found = ::FindWindowExW(HWND_MESSAGE, nullptr, L"TarnwickLinks", nullptr); found != nullptr;
       found = ::FindWindowExW(HWND_MESSAGE, found, L"TarnwickLinks", nullptr)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(found, &owner);
    if (owner == process_id) return found;
  }
  return nullptr;
}

// Starts `first` on `app`'s profile with a runtime that takes `delay_ms` to
// come: its window, there at once, or null.
HWND StartSlow(ChildProcess& first, App& app, int delay_ms) {
  const auto slow = app.Scripted(R"({"environment": {"delay": )" + std::to_string(delay_ms) + "}}");
  return first.Start(TarnwickWithRuntimeExe(), L"", slow) ? first.WaitForWindow(L"webview", kAppTimeoutMs) : nullptr;
}

// A later start that got a window of its own: the window, once it shows the
// linked page, the only one it loaded.
HWND OwnWindowAtTheLink(const ChildProcess& second, const std::wstring& trace) {
  HWND window = second.WaitForWindow(L"webview", kAppTimeoutMs);
  EXPECT_NE(window, nullptr) << "a window of its own";
  EXPECT_TRUE(Loaded(trace, kLinkedPage));
  EXPECT_EQ(Navigations(trace), std::vector<std::string>{kLinkedPage});
  return window;
}

// Starts `first` on `app`'s profile and waits for its window (into
// `window`), its start page and its receiver: the receiver, or null when one
// of them did not come.
HWND StartWithReceiver(ChildProcess& first, const App& app, HWND& window) {
  if (!first.Start(TarnwickWithRuntimeExe(), L"", app.Environment(app.trace))) return nullptr;
  window = first.WaitForWindow(L"webview", kAppTimeoutMs);
  if (window == nullptr || !WaitForStartPage(app.trace)) return nullptr;
  HWND receiver = nullptr;
  PollFor([&] { return (receiver = ReceiverOf(first.ProcessId())) != nullptr; });
  return receiver;
}

// A hand-over of `body` as any program of the session can send one: the
// receiver's answer (TRUE: taken), or kNotDelivered.
constexpr DWORD_PTR kNotDelivered = 2;
DWORD_PTR SendHandOver(HWND receiver, ULONG_PTR tag, const std::string& body) {
  COPYDATASTRUCT data{tag, static_cast<DWORD>(body.size()), const_cast<char*>(body.data())};
  DWORD_PTR taken = TRUE;
  if (::SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                            &taken) == 0) {
    return kNotDelivered;
  }
  return taken;
}

// Any program in the session can send to the receiver, as this test does.
TEST(AppLinks, ForgedHandOversChangeNothingAndLeaveOneLineEach) {
  App app;
  ChildProcess first;
  HWND window = nullptr;
  const HWND receiver = StartWithReceiver(first, app, window);
  ASSERT_NE(receiver, nullptr);

  const std::string oversized = "tarnwick://open/" + std::string(64 * 1024, 'a');
  const std::string link = "tarnwick://open/projects/42";
  const struct {
    const char* name;
    ULONG_PTR tag;
    std::string body;
    std::string reason;
  } cases[] = {
      {"another tag", kTag ^ 1, link, "the message is not a link hand-over"},
      {"empty", kTag, "", "the message is not a link hand-over"},
      {"oversized", kTag, oversized, "it is 2048 bytes or longer"},
      {"a foreign host", kTag, "https://elsewhere.example/?token=s3cret", "it is not a tarnwick://open/ link"},
      {"javascript", kTag, "javascript:alert('s3cret')", "it is not a tarnwick://open/ link"},
      {"NUL-terminated", kTag, link + std::string(1, '\0'), "it holds characters or escapes a link may not hold"},
      {"binary", kTag, std::string("\xff\xfe\x00\x01", 4), "it is not a tarnwick://open/ link"},
  };
  std::vector<std::string> expected_lines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SendHandOver(receiver, c.tag, c.body), static_cast<DWORD_PTR>(FALSE));
    expected_lines.push_back("A link handed over was not opened: " + c.reason);
  }

  // The page and the browser are as they were.
  ::Sleep(500);
  EXPECT_EQ(Navigations(app.trace), std::vector<std::string>{tarnwick::settings::kStartUrl});
  EXPECT_TRUE(::IsWindow(window));

  const ChildResult result = Close(first, window);
  EXPECT_EQ(result.exit_code, 0u);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    std::string line;
    for (char c : result.stderr_text) {
      if (c == '\n') {
        split.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return split;
  }();
  ASSERT_EQ(lines.size(), expected_lines.size()) << result.stderr_text;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(IsLogLine(lines[i], expected_lines[i])) << lines[i];
  EXPECT_EQ(result.stderr_text.find("s3cret"), std::string::npos);
}

// A first start whose browser takes its time: its window is there at once,
// the link receiver only once the browser is ready.
TEST(AppLinks, ASecondStartDuringTheFirstOnesStartUpDeliversItsLink) {
  App app;
  ChildProcess first;
  HWND window = StartSlow(first, app, 3000);
  ASSERT_NE(window, nullptr);
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), Quoted(kLink), app.Environment(app.trace)));
  const ChildResult ended = second.Wait(kAppTimeoutMs);
  EXPECT_EQ(ended.exit_code, 0u);
  EXPECT_EQ(ended.stderr_text, "");
  EXPECT_TRUE(Loaded(app.trace, kLinkedPage));
  EXPECT_EQ(Navigations(app.trace), (std::vector<std::string>{tarnwick::settings::kStartUrl, kLinkedPage}));
  EXPECT_EQ(Lines(ReadTrace(app.trace), "entry").size(), 1u) << "one browser";
  EXPECT_EQ(Close(first, window).exit_code, 0u);
}

// The first ends before it could take the link: the waiting start claims the
// profile itself and opens the page in a window of its own, and a third start
// is handed to that one, not turned away by a name nobody holds any more.
TEST(AppLinks, AStartWaitingOnAFirstThatEndsGetsAWindowOfItsOwn) {
  App app;
  ChildProcess first;
  HWND first_window = StartSlow(first, app, 20000);
  ASSERT_NE(first_window, nullptr);

  const std::wstring second_trace = app.temp.Path() + L"\\second.jsonl";
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), Quoted(kLink), app.Environment(second_trace)));
  ::Sleep(1500);
  EXPECT_EQ(::WaitForSingleObject(second.Process(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the second start waits for the first one's receiver";
  const ChildResult first_end = Close(first, first_window);
  EXPECT_EQ(first_end.exit_code, 0u);

  HWND second_window = OwnWindowAtTheLink(second, second_trace);
  ASSERT_NE(second_window, nullptr);

  ChildProcess third;
  ASSERT_TRUE(third.Start(TarnwickWithRuntimeExe(), L"", app.Environment(second_trace)));
  const ChildResult third_end = third.Wait(kAppTimeoutMs);
  EXPECT_EQ(third_end.exit_code, 0u);
  EXPECT_EQ(third_end.stderr_text, "") << "handed to the second, not turned away";
  EXPECT_EQ(Lines(ReadTrace(second_trace), "entry").size(), 1u) << "the third started no browser";

  const ChildResult second_end = Close(second, second_window);
  EXPECT_EQ(second_end.exit_code, 0u);
  EXPECT_EQ(second_end.stderr_text, "");
}

// Anyone in the session can send refused hand-overs without end: the log
// file keeps a few a minute, as it does a page's lines, so they cannot
// rotate the rest of the log away; standard error still has every one.
TEST(AppLinks, RefusedHandOversAreKeptToAFewAMinuteInTheLogFile) {
  App app;
  ChildProcess first;
  HWND window = nullptr;
  const HWND receiver = StartWithReceiver(first, app, window);
  ASSERT_NE(receiver, nullptr);
  constexpr int kSent = 30;
  for (int i = 0; i < kSent; ++i) {
    ASSERT_EQ(SendHandOver(receiver, kTag, "javascript:alert(1)"), static_cast<DWORD_PTR>(FALSE));
  }
  const ChildResult result = Close(first, window);
  EXPECT_EQ(result.exit_code, 0u);
  const auto refused = [](const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("A link handed over was not opened: "); at != std::string::npos;
         at = text.find("A link handed over was not opened: ", at + 1)) {
      ++count;
    }
    return count;
  };
  std::ifstream file((app.temp.Path() + L"\\Dorvenmoor\\Tarnwick\\logs\\tarnwick.log").c_str(), std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(refused(kept), 20) << kept;
  EXPECT_EQ(refused(result.stderr_text), kSent);
}

// The first one's browser failed for good and its box waits for the user:
// nothing it is handed can open any more. A second start with a link is
// refused, waits for the first to end and opens the link in a window of its
// own.
TEST(AppLinks, AStartDuringTheFirstOnesFailureBoxGetsAWindowOfItsOwn) {
  App app;
  const std::vector<EnvironmentChange> failing =
      app.Scripted(std::string(R"({"pages": {")") + tarnwick::settings::kStartUrl +
                   R"(": [{"event": "processFailed", "kind": 0}]}})");
  ChildProcess first;
  first.SetStandardError(nullptr);  // started from the desktop: the box shows
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", failing));
  HWND box = first.WaitForWindow(L"#32770", kAppTimeoutMs);
  ASSERT_NE(box, nullptr) << "the failure's box";

  const std::wstring second_trace = app.temp.Path() + L"\\second.jsonl";
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), Quoted(kLink), app.Environment(second_trace)));
  ::Sleep(1500);
  EXPECT_EQ(::WaitForSingleObject(second.Process(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the second start waits: the link would have been lost";
  ::PostMessageW(box, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.Wait(kAppTimeoutMs).exit_code, 1u);

  HWND second_window = OwnWindowAtTheLink(second, second_trace);
  ASSERT_NE(second_window, nullptr);
  const ChildResult second_end = Close(second, second_window);
  EXPECT_EQ(second_end.exit_code, 0u);
  EXPECT_EQ(second_end.stderr_text, "");
}

// The first window is closed while its browser is still starting, and a
// second start with a link comes at once: the first publishes no receiver
// after that close, so the link is never handed to a process on its way out
// but opens in the second one's window.
TEST(AppLinks, AStartRightAfterACloseDuringStartUpGetsAWindowOfItsOwn) {
  App app;
  ChildProcess first;
  HWND first_window = StartSlow(first, app, 20000);
  ASSERT_NE(first_window, nullptr);

  const std::wstring second_trace = app.temp.Path() + L"\\second.jsonl";
  ::PostMessageW(first_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), Quoted(kLink), app.Environment(second_trace)));
  EXPECT_EQ(first.Wait(kAppTimeoutMs).exit_code, 0u);

  HWND second_window = OwnWindowAtTheLink(second, second_trace);
  ASSERT_NE(second_window, nullptr);
  EXPECT_EQ(Close(second, second_window).exit_code, 0u);
}

}  // namespace
}  // namespace tarnwick::testing
