#pragma once

// One run of a program against the local test site with the Chromium-backed
// stand-in: the program alone in a folder of its own (the stand-in found by
// Microsoft's loader as the browser folder's runtime) or with the stand-in
// beside it as WebView2Loader.dll; the site's start page chosen for the run;
// what the pages report read back from the site.

#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/browser_folder_policy.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"

namespace tarnwick::testing {

using Json = nlohmann::json;

enum class StandInLayout {
  kBrowserFolder,  // nothing beside the program; the stand-in's folder is the installed runtime's
                   // (WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, and the machine's policy: browser_folder_policy.h)
  kBeside,         // the stand-in beside the program as WebView2Loader.dll
};

// A Unix path as Wine shows it (its Z: drive is the root).
std::wstring WinePath(const std::string& unix_path);
std::string EnvironmentText(const char* name);

// Long enough for Chromium's first start in a fresh profile on a loaded
// machine; a healthy row takes seconds.
inline constexpr DWORD kSiteTimeoutMs = 90000;

class SiteRun {
 public:
  SiteRun(const std::wstring& program, StandInLayout layout, const std::string& start_page);

  // Starts the program with `extra` on top of the run's environment and waits
  // for its window; false when no window came.
  bool Start(const std::vector<EnvironmentChange>& extra = {});
  ChildProcess& Process() { return process_; }
  // Starts the same program again, as a user would, with `arguments`: the
  // same copy, folder and environment as the running one.
  bool StartAnother(ChildProcess& another, const std::wstring& arguments) const;
  HWND Window() const { return window_; }
  // The stand-in's browser window inside the program's window.
  HWND View() const;

  // Every report the site has had since the run began.
  std::vector<Json> Reports() const;
  // Waits for a report of `event` (from `host`, when given); null when none came.
  Json WaitForReport(const std::string& event, const std::string& host = "", DWORD timeout_ms = kSiteTimeoutMs) const;
  std::vector<Json> ReportsOf(const std::string& event) const;

  // The user's close; the exit code, the log and whether it ended in time.
  ChildResult Close();

  // The stand-in's trace (TARNWICK_CHROMIUM_TRACE, on for every run): its
  // lines that hold `part`.
  std::vector<std::string> TraceLines(const std::string& part) const;
  // What the page says (document.body.innerText), read by the stand-in into
  // its trace; empty when nothing came.
  std::string PageText(DWORD timeout_ms = 10000) const;

 private:
  TempFolder temp_;
  // %LocalAppData% for the run, as Windows gives it (Tarnwick) and in the
  // environment (the bridge host, a test program, reads it from there).
  std::wstring local_ = temp_.Path() + L"\\local";
  std::wstring trace_ = temp_.Path() + L"\\standin-trace.txt";
  LocalAppDataFolder known_folder_{local_};
  std::wstring program_;
  StandInLayout layout_;
  std::wstring reports_;
  std::wstring copy_;
  std::vector<EnvironmentChange> changes_;
  BrowserFolderPolicy policy_;
  ChildProcess process_;
  HWND window_ = nullptr;
};

// The colour at the middle of `window` as the screen shows it.
COLORREF ColourAtMiddle(HWND window);
// Where the screen shows `colour` inside `window` (a grid of 4 pixels); false
// when nowhere.
bool FindColour(HWND window, COLORREF colour, POINT* where = nullptr);

// The app's server goes down (every connection to it reset) or comes back.
void SetSiteDown(bool down);
// The run's Chromium without its own reload of its error pages, which would
// bring a page back with no command from the program.
EnvironmentChange WithoutChromiumsOwnReload();

// The program's page as the screen shows it: its button, in the accent
// colour the shell does not change (webview.h).
inline constexpr COLORREF kOfflineButton = RGB(0x3a, 0x6f, 0xf0);
// Whether the run's browser area (or its window, before there is one) shows
// `colour` within `timeout_ms`, looked for every `every_ms`.
bool ShowsWithin(SiteRun& run, COLORREF colour, DWORD timeout_ms, POINT* where = nullptr, DWORD every_ms = 100);

// Real input from the X server, as a person's: xdotool (a Linux program)
// with `arguments`; false when it could not be started. Wine gives no handle
// to wait on for a Linux program: the page's reports tell when the input came.
bool XInput(const std::wstring& arguments);
// The middle of `window` on the screen, with an offset, as xdotool's words.
std::wstring ScreenMiddle(HWND window, int offset = 0);
// xdotool's words for the pointer to the middle of `view`, by way of the
// screen's corner: "mousemove --sync" to where the pointer already is (the
// last row's place, or the screen's middle at first) waits 15 s for a move
// that never comes.
std::wstring PointerToMiddle(HWND view);

// The app's server answers with a certificate for another name and another
// key, trusted by no one, or with its own again.
void SetSiteCertificateWrong(bool wrong);

}  // namespace tarnwick::testing
