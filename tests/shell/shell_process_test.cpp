// Tarnwick.exe as a user or a launcher meets it: started as a process with a
// chosen environment, its standard error read, its window found and closed.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

constexpr DWORD kTimeoutMs = 60000;

std::wstring TarnwickExe() { return ThisProgramFolder() + L"\\" TARNWICK_EXE_RELATIVE_PATH; }

bool IsFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Starts the app with LocalAppData set to `local_app_data`, waits for its
// window, closes it as the user's close button does, and returns the result.
ChildResult RunAndClose(const std::wstring& local_app_data, HWND* window_seen = nullptr) {
  ChildProcess app;
  EXPECT_TRUE(app.Start(TarnwickExe(), L"", {{L"LocalAppData", false, local_app_data}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  if (window_seen != nullptr) *window_seen = window;
  EXPECT_NE(window, nullptr) << "no window appeared";
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return app.Wait(kTimeoutMs);
}

TEST(ShellProcess, WithoutLocalAppDataItLogsOneLineAndExitsWithStatusOne) {
  for (bool empty_value : {false, true}) {
    ChildProcess app;
    ASSERT_TRUE(app.Start(TarnwickExe(), L"", {{L"LocalAppData", !empty_value, L""}}));
    HWND window = app.WaitForWindow(L"webview", 3000);
    ChildResult result = app.Wait(kTimeoutMs);
    EXPECT_EQ(window, nullptr) << "no window may appear";
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_TRUE(IsSingleLogLine(result.stderr_text, "locate desktop profile: %LocalAppData% is not defined"))
        << (empty_value ? "empty: " : "unset: ") << result.stderr_text;
  }
}

TEST(ShellProcess, AFileWhereTheProfileGoesIsFatal) {
  TempFolder temp;
  const std::wstring blocker = temp.Path() + L"\\Dorvenmoor";
  HANDLE file = ::CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);

  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickExe(), L"", {{L"LocalAppData", false, temp.Path()}}));
  HWND window = app.WaitForWindow(L"webview", 3000);
  ChildResult result = app.Wait(kTimeoutMs);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(result.exit_code, 1u);
  EXPECT_TRUE(IsSingleLogLine(result.stderr_text,
                              "create desktop profile: mkdir " + Narrow(blocker) + ": not a directory"))
      << result.stderr_text;
}

TEST(ShellProcess, CreatesTheProfileShowsTheWindowAndExitsCleanlyOnClose) {
  TempFolder temp;
  HWND window = nullptr;
  ChildResult result = RunAndClose(temp.Path(), &window);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  EXPECT_TRUE(IsFolder(temp.Path() + L"\\Dorvenmoor\\Tarnwick\\WebView2"));
}

TEST(ShellProcess, WindowIsTitledSizedAndCentred) {
  TempFolder temp;
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickExe(), L"", {{L"LocalAppData", false, temp.Path()}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  wchar_t title[64] = {};
  ::GetWindowTextW(window, title, 64);
  RECT r{};
  ::GetWindowRect(window, &r);
  // The minimum size holds when the window is made smaller.
  ::SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT shrunk{};
  ::GetWindowRect(window, &shrunk);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ChildResult result = app.Wait(kTimeoutMs);
  EXPECT_STREQ(title, L"Tarnwick");
  EXPECT_EQ(r.right - r.left, 1440);
  EXPECT_EQ(r.bottom - r.top, 960);
  if (::GetSystemMetrics(SM_CXSCREEN) == 1920 && ::GetSystemMetrics(SM_CYSCREEN) == 1080) {
    EXPECT_EQ(r.left, 240);
    EXPECT_EQ(r.top, 60);
  }
  EXPECT_EQ(shrunk.right - shrunk.left, 980);
  EXPECT_EQ(shrunk.bottom - shrunk.top, 680);
  EXPECT_EQ(result.exit_code, 0u);
}

TEST(ShellProcess, ATrailingBackslashAndASecondStartReuseTheSameProfile) {
  TempFolder temp;
  const std::wstring profile = temp.Path() + L"\\Dorvenmoor\\Tarnwick\\WebView2";
  ASSERT_EQ(RunAndClose(temp.Path()).exit_code, 0u);
  ASSERT_TRUE(IsFolder(profile));
  // Something the browser would keep between runs.
  const std::wstring marker = profile + L"\\Cookies";
  HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);

  ChildResult again = RunAndClose(temp.Path() + L"\\");
  EXPECT_EQ(again.exit_code, 0u) << again.stderr_text;
  EXPECT_EQ(::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES, true) << "the profile was kept";
  // Nothing else was created beside it.
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((temp.Path() + L"\\*").c_str(), &data);
  int entries = 0;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") {
      ++entries;
      EXPECT_EQ(name, L"Dorvenmoor");
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tarnwick::testing
