// Tarnwick.exe as a user or a launcher meets it: started as a process with a
// chosen environment, its window found, measured and closed. What the browser
// does inside it, and every fatal start-up, are in tests/e2e.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

constexpr DWORD kTimeoutMs = kAppTimeoutMs;

// The program with the simulated runtime beside it as its installed loader.
std::wstring TarnwickWithRuntimeExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH;
}

ChildResult RunAndCloseWithRuntime(const std::wstring& local_app_data) {
  return RunAndClose(TarnwickWithRuntimeExe(), local_app_data);
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(ShellProcess, WindowIsTitledSizedAndCentred) {
  TempFolder temp;
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const LocalAppDataFolder local(temp.Path());
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"", {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitForStartPage(trace_path));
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
  ASSERT_EQ(RunAndCloseWithRuntime(temp.Path()).exit_code, 0u);
  ASSERT_TRUE(IsFolder(profile));
  // Something the browser would keep between runs.
  const std::wstring marker = profile + L"\\Cookies";
  HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);

  ChildResult again = RunAndCloseWithRuntime(temp.Path() + L"\\");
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

// The user closes the window while the browser is still starting: that is a
// close, not a failure. Without a delay the close races the runtime's
// start-up (environment, controller, or already ready); with one, the window
// is gone before the environment arrives.
TEST(ShellProcess, ClosingTheWindowDuringStartUpEndsQuietly) {
  for (const char* script : {R"({"environment": {"delay": 3000}})", "{}"}) {
    SCOPED_TRACE(script);
    TempFolder temp;
    const std::wstring script_path = temp.Path() + L"\\script.json";
    WriteFile(script_path, script);
    const LocalAppDataFolder local(temp.Path());
    ChildProcess app;
    ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"", {{L"TARNWICK_SIM_SCRIPT", false, script_path}}));
    HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ChildResult result = app.Wait(kTimeoutMs);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
    const bool closed_early = IsSingleLogLine(result.stderr_text, "the window was closed before the browser was ready");
    if (std::string(script) != "{}") {
      EXPECT_TRUE(closed_early) << result.stderr_text;
    } else {
      EXPECT_TRUE(closed_early || result.stderr_text.empty()) << result.stderr_text;
    }
  }
}

// The client area of `window` as the screen shows it now: how many pixels are
// white (every channel 0xF0 or more), how many have the caption's colour
// #090806, and how many were looked at.
struct Screenshot {
  long white = 0;
  long caption = 0;
  long pixels = 0;
};
Screenshot TakeScreenshot(HWND window) {
  Screenshot shot;
  RECT client{};
  if (!::GetClientRect(window, &client)) return shot;
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return shot;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (long i = 0; i < static_cast<long>(width) * height; ++i) {
    const std::uint32_t p = pixels[i];
    if (((p >> 16) & 0xFF) >= 0xF0 && ((p >> 8) & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0) ++shot.white;
    if ((p & 0xFFFFFF) == 0x090806) ++shot.caption;
  }
  shot.pixels = static_cast<long>(width) * height;
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return shot;
}

// The window in the caption's colour from the first moment: before the
// runtime has delivered anything (the window's own background), and on the
// start page, which has no background of its own (the browser's default).
TEST(ShellProcess, TheStartingWindowShowsNoWhite) {
  TempFolder temp;
  const std::wstring script_path = temp.Path() + L"\\script.json";
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  WriteFile(script_path, R"({"environment": {"delay": 2500}})");
  const LocalAppDataFolder local(temp.Path());
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"TARNWICK_SIM_SCRIPT", false, script_path}, {L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ::Sleep(700);  // shown and painted; the environment is still on its way
  const bool too_late = !Lines(ReadTrace(trace_path), "event", "name", "EnvironmentCompleted").empty();
  const Screenshot before = TakeScreenshot(window);
  const bool loaded = WaitForStartPage(trace_path);
  ::Sleep(300);
  const Screenshot after = TakeScreenshot(window);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ChildResult result = app.Wait(kTimeoutMs);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(too_late) << "the first screenshot came after the browser";
  ASSERT_GT(before.pixels, 0);
  EXPECT_EQ(before.white, 0) << "before the browser, of " << before.pixels;
  EXPECT_EQ(before.caption, before.pixels) << "the window's own background, all of it";
  ASSERT_GT(after.pixels, 0);
  EXPECT_EQ(after.white, 0) << "on the start page, of " << after.pixels;
  // The page's text aside, the browser shows the colour it was given.
  EXPECT_GT(after.caption, after.pixels * 9 / 10);
  const auto puts = Lines(ReadTrace(trace_path), "call", "method", "put_DefaultBackgroundColor");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0]["value"], "0x60809ff");
}

}  // namespace
}  // namespace tarnwick::testing
