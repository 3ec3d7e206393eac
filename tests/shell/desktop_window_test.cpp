// Tarnwick.exe between runs and beside itself, under one wineserver: a second
// start hands over to the running window, and the window opens where the user
// left it. The links a start is given: app_link_process_test.cpp.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "shell/instance_name.h"
#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

constexpr DWORD kTimeoutMs = kAppTimeoutMs;

std::wstring TarnwickWithRuntimeExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH;
}

std::wstring RecordPath(const TempFolder& temp) {
  return temp.Path() + L"\\Dorvenmoor\\Tarnwick\\window-placement";
}

std::optional<std::string> ReadWhole(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PollFor(const std::function<bool()>& done, DWORD timeout_ms = 5000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!done()) {
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(50);
  }
  return true;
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
  ChildProcess app;
  EXPECT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"LocalAppData", false, temp.Path()}, {L"TARNWICK_SIM_TRACE", false, trace_path}}));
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

TEST(SingleInstance, ASecondStartBringsTheFirstWindowForwardAndEnds) {
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1920) << "the cases assume the 1920x1080 test screen";
  TempFolder temp;
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const std::vector<EnvironmentChange> environment = {{L"LocalAppData", false, temp.Path()},
                                                      {L"TARNWICK_SIM_TRACE", false, trace_path}};
  ChildProcess first;
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", environment));
  HWND window = first.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitForStartPage(trace_path));

  // Minimised, and another program's window in front.
  ::ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(PollFor([&] { return ::IsIconic(window) != FALSE; }));
  HWND other = ::CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ::SetForegroundWindow(other);
  ASSERT_TRUE(PollFor([&] { return ::GetForegroundWindow() == other; }));

  for (const wchar_t* spelling : {L"", L"\\"}) {  // the same folder, spelt with a trailing backslash
    SCOPED_TRACE(Narrow(spelling));
    ChildProcess second;
    ASSERT_TRUE(
        second.Start(TarnwickWithRuntimeExe(), L"",
                     {{L"LocalAppData", false, temp.Path() + spelling}, {L"TARNWICK_SIM_TRACE", false, trace_path}}));
    const ChildResult ended = second.Wait(kTimeoutMs);
    EXPECT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_code, 0u) << ended.stderr_text;
    EXPECT_EQ(ended.stderr_text, "");
    EXPECT_TRUE(PollFor([&] { return !::IsIconic(window) && ::GetForegroundWindow() == window; }))
        << "minimised: " << ::IsIconic(window) << ", in front: " << (::GetForegroundWindow() == window);
    EXPECT_TRUE(::IsWindowVisible(window));
    // In front again for the next spelling, this time not minimised.
    ::SetForegroundWindow(other);
    PollFor([&] { return ::GetForegroundWindow() == other; });
  }
  ::DestroyWindow(other);

  // One browser all along: the runtime was entered once, by the first start.
  const auto trace = ReadTrace(trace_path);
  EXPECT_EQ(Lines(trace, "entry").size(), 1u);
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ChildResult result = first.Wait(kTimeoutMs);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
}

// The first start publishes its window as soon as it exists, before the
// browser is ready: a second start during the first one's start-up finds it.
TEST(SingleInstance, ASecondStartDuringTheFirstOnesStartUpHandsOver) {
  TempFolder temp;
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const std::wstring script_path = temp.Path() + L"\\script.json";
  WriteFile(script_path, R"({"environment": {"delay": 3000}})");
  const std::vector<EnvironmentChange> environment = {{L"LocalAppData", false, temp.Path()},
                                                      {L"TARNWICK_SIM_TRACE", false, trace_path},
                                                      {L"TARNWICK_SIM_SCRIPT", false, script_path}};
  ChildProcess first;
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", environment));
  HWND window = first.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), L"", environment));
  const ChildResult ended = second.Wait(kTimeoutMs);
  EXPECT_EQ(ended.exit_code, 0u) << ended.stderr_text;
  EXPECT_EQ(ended.stderr_text, "");
  const bool loaded = WaitForStartPage(trace_path);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Lines(ReadTrace(trace_path), "entry").size(), 1u) << "one browser";
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(first.Wait(kTimeoutMs).exit_code, 0u);
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Where Tarnwick claims its profile folders: the private namespace bounded by
// the user's SID, or the session's namespace where the system has no private
// namespaces (Wine). `opened` keeps the private namespace open.
std::wstring ClaimNamespace(HANDLE* opened) {
  *opened = nullptr;
  HANDLE boundary = ::CreateBoundaryDescriptorW(L"Tarnwick", 0);
  if (boundary == nullptr) return L"Local\\";
  HANDLE token = nullptr;
  BYTE user[256] = {};
  DWORD size = 0;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    ::CloseHandle(token);
  }
  ::AddSIDToBoundaryDescriptor(&boundary, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  *opened = ::CreatePrivateNamespaceW(nullptr, boundary, L"Tarnwick");
  if (*opened == nullptr) *opened = ::OpenPrivateNamespaceW(boundary, L"Tarnwick");
  ::DeleteBoundaryDescriptor(boundary);
  return L"Tarnwick\\";
}

// Any program of the user's could make the claim first and name a window of
// its own: Tarnwick hands nothing to a holder that does not run Tarnwick.exe
// itself, says so and starts as if there were no claim.
TEST(SingleInstance, AClaimByAnotherProgramIsNotTrusted) {
  TempFolder temp;
  const std::wstring profile = temp.Path() + L"\\Dorvenmoor\\Tarnwick\\WebView2";
  for (const wchar_t* folder : {L"\\Dorvenmoor", L"\\Dorvenmoor\\Tarnwick", L"\\Dorvenmoor\\Tarnwick\\WebView2"}) {
    ASSERT_TRUE(::CreateDirectoryW((temp.Path() + folder).c_str(), nullptr));
  }
  HANDLE folder = ::CreateFileW(profile.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  wchar_t final_path[1024] = {};
  const DWORD length = ::GetFinalPathNameByHandleW(folder, final_path, 1024, 0);
  ::CloseHandle(folder);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, 1024u);
  const std::string object = instanceObjectName(Narrow(final_path));
  HANDLE claim_namespace = nullptr;
  const std::wstring name = ClaimNamespace(&claim_namespace) + std::wstring(object.begin(), object.end());

  // This test program's own "webview" window, minimised, named in a claim made first.
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PlainWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"webview";
  ::RegisterClassW(&wc);
  HWND decoy = ::CreateWindowExW(0, L"webview", L"Tarnwick", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                                 nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(decoy, nullptr);
  ::ShowWindow(decoy, SW_MINIMIZE);
  HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 24, name.c_str());
  ASSERT_NE(mapping, nullptr);
  ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* published = static_cast<LONG64*>(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 24));
  ASSERT_NE(published, nullptr);
  published[0] = ::GetCurrentProcessId();
  published[1] = static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(decoy));
  published[2] = static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(decoy));

  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), L"\"tarnwick://open/projects/42\"",
                           {{L"LocalAppData", false, temp.Path()}, {L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = second.WaitForWindow(L"webview", kTimeoutMs);
  EXPECT_NE(window, nullptr) << "a window of its own";
  EXPECT_TRUE(WaitForStartPage(trace_path));
  EXPECT_TRUE(::IsIconic(decoy)) << "the decoy was left alone";
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ChildResult ended = second.Wait(kTimeoutMs);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_code, 0u);
  EXPECT_TRUE(IsSingleLogLine(ended.stderr_text,
                              "A program that is not Tarnwick holds this profile folder's claim: starting without it"))
      << ended.stderr_text;
  ::UnmapViewOfFile(published);
  ::CloseHandle(mapping);
  if (claim_namespace != nullptr) ::ClosePrivateNamespace(claim_namespace, 0);
  ::DestroyWindow(decoy);
}

TEST(SingleInstance, AnotherProfileFolderIsAnotherInstance) {
  TempFolder one, two;
  ChildProcess first;
  const std::wstring trace_one = one.Path() + L"\\trace.jsonl";
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"",
                          {{L"LocalAppData", false, one.Path()}, {L"TARNWICK_SIM_TRACE", false, trace_one}}));
  ASSERT_NE(first.WaitForWindow(L"webview", kTimeoutMs), nullptr);
  ASSERT_TRUE(WaitForStartPage(trace_one));
  HWND second_window = nullptr;
  const ChildResult second = RunAndClose(TarnwickWithRuntimeExe(), two.Path(), &second_window);
  EXPECT_NE(second_window, nullptr) << "a user of another profile folder gets a window of their own";
  EXPECT_EQ(second.exit_code, 0u) << second.stderr_text;
  HWND first_window = first.WaitForWindow(L"webview", kTimeoutMs);
  ::PostMessageW(first_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(first.Wait(kTimeoutMs).exit_code, 0u);
}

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

}  // namespace
}  // namespace tarnwick::testing
