// Tarnwick.exe as a user or a launcher meets it: started as a process with a
// chosen environment, its standard error read, its window found and closed.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tarnwick/build_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

constexpr DWORD kTimeoutMs = 60000;

// The program alone: no WebView2 runtime can be found (Wine has none).
std::wstring TarnwickExe() { return ThisProgramFolder() + L"\\" TARNWICK_EXE_RELATIVE_PATH; }
// The program with the simulated runtime beside it as its installed loader.
std::wstring TarnwickWithRuntimeExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH;
}

using Json = nlohmann::json;

std::vector<Json> ReadTrace(const std::wstring& path) {
  std::vector<Json> lines;
  std::ifstream in(Narrow(path));
  std::string line;
  while (std::getline(in, line)) {
    Json parsed = Json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
  }
  return lines;
}

// The trace lines of `type` (and, when given, whose `key` is `value`).
std::vector<Json> Lines(const std::vector<Json>& trace, const std::string& type, const std::string& key = "",
                        const Json& value = nullptr) {
  std::vector<Json> found;
  for (const Json& line : trace) {
    if (line.value("type", "") != type) continue;
    if (!key.empty() && (!line.contains(key) || line[key] != value)) continue;
    found.push_back(line);
  }
  return found;
}

// Waits until the trace holds a line that `done` accepts, or the time is up.
std::vector<Json> WaitForTrace(const std::wstring& path, const std::function<bool(const std::vector<Json>&)>& done) {
  std::vector<Json> trace;
  for (int i = 0; i < 300; ++i) {
    trace = ReadTrace(path);
    if (done(trace)) break;
    ::Sleep(100);
  }
  return trace;
}

void WriteFile(const std::wstring& path, const std::string& text) {
  std::ofstream out(Narrow(path), std::ios::binary);
  out << text;
}

// Waits until the browser has loaded the start page: a window closed before
// then is a close during start-up, a case of its own.
bool WaitForStartPage(const std::wstring& trace_path) {
  const auto trace = WaitForTrace(trace_path, [](const std::vector<Json>& t) {
    return !Lines(t, "outcome", "event", "DocumentCreated").empty();
  });
  return !Lines(trace, "outcome", "event", "DocumentCreated").empty();
}

// Starts the app with the simulated runtime and LocalAppData set to
// `local_app_data`, waits for its window and the start page, closes it as the
// user's close button does, and returns the result.
ChildResult RunAndClose(const std::wstring& local_app_data, HWND* window_seen = nullptr) {
  TempFolder trace_folder;
  const std::wstring trace_path = trace_folder.Path() + L"\\trace.jsonl";
  ChildProcess app;
  EXPECT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"LocalAppData", false, local_app_data}, {L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  if (window_seen != nullptr) *window_seen = window;
  EXPECT_NE(window, nullptr) << "no window appeared";
  EXPECT_TRUE(WaitForStartPage(trace_path)) << "the start page did not load";
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return app.Wait(kTimeoutMs);
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"LocalAppData", false, temp.Path()}, {L"TARNWICK_SIM_TRACE", false, trace_path}}));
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

// No runtime anywhere: the loader the program carries reports that none is
// installed, and the program says so and ends.
TEST(ShellProcess, WithoutARuntimeItLogsTheLoadersResultAndExitsWithStatusOne) {
  TempFolder temp;
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickExe(), L"", {{L"LocalAppData", false, temp.Path()}}));
  ChildResult result = app.Wait(kTimeoutMs);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 1u);
  std::istringstream lines(result.stderr_text);
  std::vector<std::string> log;
  for (std::string line; std::getline(lines, line);) log.push_back(line);
  ASSERT_GE(log.size(), 2u) << result.stderr_text;
  EXPECT_TRUE(IsLogLine(log[log.size() - 2], "Result: 80070002")) << result.stderr_text;
  EXPECT_TRUE(IsLogLine(log.back(), "WebView2 could not be created")) << result.stderr_text;
}

// The whole program against the simulated runtime, with a page that tries
// what the shell must refuse.
TEST(ShellProcess, TheBrowserStartsOnTheStartPageAndKeepsToTheAppsHosts) {
  TempFolder temp;
  const std::string start = tarnwick::settings::kStartUrl;
  const std::string app_origin = "https://" + std::string(tarnwick::settings::kAppHost) + "/";
  const Json script = {
      {"pages",
       {{start,
         Json::array({
             {{"event", "link"}, {"uri", "https://elsewhere.example/"}},
             {{"event", "windowOpen"}, {"uri", app_origin + "popup"}},
             {{"event", "permission"}, {"kind", 6}, {"uri", app_origin}},
             {{"event", "permission"}, {"kind", 6}, {"uri", "https://third-party.example/"}},
         })}}}};
  const std::wstring script_path = temp.Path() + L"\\script.json";
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  WriteFile(script_path, script.dump());
  const std::wstring local_app_data = temp.Path() + L"\\appdata";
  ASSERT_TRUE(::CreateDirectoryW(local_app_data.c_str(), nullptr));

  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"LocalAppData", false, local_app_data},
                         {L"TARNWICK_SIM_SCRIPT", false, script_path},
                         {L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  std::vector<Json> trace = WaitForTrace(trace_path, [](const std::vector<Json>& t) {
    return Lines(t, "outcome", "event", "PermissionRequested").size() == 2;
  });
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ChildResult result = app.Wait(kTimeoutMs);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  EXPECT_EQ(result.stderr_text, "");

  const auto entries = Lines(trace, "entry");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["userDataFolder"], Narrow(local_app_data) + "\\Dorvenmoor\\Tarnwick\\WebView2");

  const auto menus = Lines(trace, "call", "method", "put_AreDefaultContextMenusEnabled");
  const auto devtools = Lines(trace, "call", "method", "put_AreDevToolsEnabled");
  ASSERT_EQ(menus.size(), 1u);
  ASSERT_EQ(devtools.size(), 1u);
  EXPECT_EQ(menus[0]["value"], 0);
  EXPECT_EQ(devtools[0]["value"], 0);

  const auto navigations = Lines(trace, "call", "method", "Navigate");
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0]["uri"], start);

  const auto starting = Lines(trace, "outcome", "event", "NavigationStarting");
  ASSERT_EQ(starting.size(), 2u);
  EXPECT_EQ(starting[0]["uri"], start);
  EXPECT_EQ(starting[0]["cancelled"], false);
  EXPECT_EQ(starting[1]["uri"], "https://elsewhere.example/");
  EXPECT_EQ(starting[1]["cancelled"], true);
  EXPECT_EQ(Lines(trace, "outcome", "event", "DocumentCreated").size(), 1u) << "the page stays";

  const auto windows = Lines(trace, "outcome", "event", "NewWindowRequested");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["windowOpened"], false);

  const auto permissions = Lines(trace, "outcome", "event", "PermissionRequested");
  ASSERT_EQ(permissions.size(), 2u);
  EXPECT_EQ(permissions[0]["state"], 1) << "the app reads the clipboard without a prompt";
  EXPECT_EQ(permissions[1]["state"], 0) << "a third-party frame gets the usual prompt";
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
    ChildProcess app;
    ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                          {{L"LocalAppData", false, temp.Path()}, {L"TARNWICK_SIM_SCRIPT", false, script_path}}));
    HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ChildResult result = app.Wait(kTimeoutMs);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
    const bool closed_early =
        IsSingleLogLine(result.stderr_text, "the window was closed before the browser was ready");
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
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"LocalAppData", false, temp.Path()},
                         {L"TARNWICK_SIM_SCRIPT", false, script_path},
                         {L"TARNWICK_SIM_TRACE", false, trace_path}}));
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

// The browser's processes fail under the running program: a renderer exit
// reloads the page; a browser exit brings up a new browser in the same
// window, with the caption colour, the settings, the bridge and the policy,
// back on the start page, and the program goes on and ends as usual.
TEST(ShellProcess, TheBrowserComesBackWhenItsProcessesFail) {
  TempFolder temp;
  const std::string start = tarnwick::settings::kStartUrl;
  const std::string app_origin = "https://" + std::string(tarnwick::settings::kAppHost) + "/";
  const Json script = {
      {"pages",
       {{start,
         Json::array({
             {{"event", "processFailed"}, {"kind", 1}, {"times", 1}},
             {{"event", "processFailed"}, {"kind", 0}, {"times", 1}},
             {{"event", "link"}, {"uri", "https://elsewhere.example/"}},
             {{"event", "permission"}, {"kind", 6}, {"uri", app_origin}},
             {{"event", "processFailed"}, {"kind", 6}, {"times", 1}},
         })}}}};
  const std::wstring script_path = temp.Path() + L"\\script.json";
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  WriteFile(script_path, script.dump());
  ChildProcess app;
  ASSERT_TRUE(app.Start(TarnwickWithRuntimeExe(), L"",
                        {{L"LocalAppData", false, temp.Path()},
                         {L"TARNWICK_SIM_SCRIPT", false, script_path},
                         {L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  std::vector<Json> trace = WaitForTrace(trace_path, [](const std::vector<Json>& t) {
    return !Lines(t, "outcome", "event", "PermissionRequested").empty() &&
           Lines(t, "event", "name", "ProcessFailed").size() == 3;
  });
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ChildResult result = app.Wait(kTimeoutMs);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;

  EXPECT_EQ(Lines(trace, "call", "method", "Reload").size(), 1u);
  EXPECT_EQ(Lines(trace, "entry").size(), 2u) << "a second browser after the browser process exited";
  EXPECT_TRUE(Lines(trace, "call", "method", "(closed)").empty()) << "nothing asked of the dead browser";
  for (const char* method : {"put_DefaultBackgroundColor", "put_AreDevToolsEnabled",
                             "put_AreDefaultContextMenusEnabled", "add_NavigationStarting",
                             "add_ProcessFailed"}) {
    EXPECT_EQ(Lines(trace, "call", "method", method).size(), 2u) << method;
  }
  for (const Json& put : Lines(trace, "call", "method", "put_AreDevToolsEnabled")) EXPECT_EQ(put["value"], 0);
  const auto navigations = Lines(trace, "call", "method", "Navigate");
  ASSERT_EQ(navigations.size(), 2u);
  EXPECT_EQ(navigations[1]["uri"], start);
  const auto created = Lines(trace, "outcome", "event", "DocumentCreated");
  // The browser died before the reload came: the start page, and the start
  // page in the new browser.
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1]["uri"], start);
  EXPECT_EQ(created[1]["scripts"], created[0]["scripts"]) << "the page bridge in the new browser";
  const auto away = Lines(trace, "outcome", "event", "NavigationStarting");
  ASSERT_FALSE(away.empty());
  EXPECT_EQ(away.back()["uri"], "https://elsewhere.example/");
  EXPECT_EQ(away.back()["cancelled"], true);
  const auto permissions = Lines(trace, "outcome", "event", "PermissionRequested");
  ASSERT_EQ(permissions.size(), 1u);
  EXPECT_EQ(permissions[0]["state"], 1);
  // One line for each failure; nothing fatal.
  std::istringstream lines(result.stderr_text);
  std::vector<std::string> log;
  for (std::string line; std::getline(lines, line);) log.push_back(line);
  ASSERT_EQ(log.size(), 3u) << result.stderr_text;
  EXPECT_TRUE(IsLogLine(log[0], "Warning: the page's renderer exited; reloading the page")) << log[0];
  EXPECT_TRUE(IsLogLine(log[1], "Warning: the browser process exited; starting a new one")) << log[1];
  EXPECT_TRUE(IsLogLine(log[2], "Warning: a browser process failed (kind 6)")) << log[2];
}

}  // namespace
}  // namespace tarnwick::testing
