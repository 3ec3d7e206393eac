// Tarnwick: a native window around the Tarnwick web application.

#include <windows.h>

#include <cstdint>
#include <string>

#include "shell/crash_report.h"
#include "shell/log_file.h"
#include "shell/policy.h"
#include "shell/profile.h"
#include "shell/scope_exit.h"
#include "shell/startup_failure_box.h"
#include "shell/window_windows.h"
#include "tarnwick/build_settings.h"
#include "webview2/edge/corewebview2.h"
#include "webview2/error.h"
#include "webview2/log.h"
#include "webview2/webview.h"

int main() {
  using tarnwick::exitWithStartupFailure;
  using webview2::Error;

  // Before any load: every later one, the system's own included (a shell
  // extension a file dialog pulls in), searches the system folder and the
  // program's folder only, never the working folder or PATH.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  ::SetDllDirectoryW(L"");

  // The window, the loop and every call into the browser run on this thread,
  // which must be a single-threaded COM apartment before anything else.
  webview2::edge::InitializeComOnThisThread();

  auto [profile, locate_error] = tarnwick::desktopProfileDir();
  if (locate_error) exitWithStartupFailure(Error("locate desktop profile: " + locate_error.message()));
  if (auto error = tarnwick::createProfileDir(profile)) {
    exitWithStartupFailure(Error("create desktop profile: " + error.message()));
  }

  // A GUI program's standard error reaches no user: the log and the crash
  // reports go beside the profile, where a user can find them for a report.
  // Neither is worth a failed start.
  const auto [logs, logs_error] = tarnwick::logFolder();
  if (!logs_error) {
    if (Error error = tarnwick::startLogFile(logs)) webview2::log::Println("Warning: " + error.message());
    if (Error error = tarnwick::armCrashReports(logs)) {
      webview2::log::Println("Warning: crash reports are off: " + error.message());
    }
    if (auto report = tarnwick::takeLastCrashReport(logs)) {
      webview2::log::Println("a crash report was written at the last run: " + *report);
    }
  }

  webview2::HostOptions options;
  options.DebugMode = false;
  options.DataPath = profile;
  options.Autofocus = true;
  options.NavigationAllowed = tarnwick::allowedNavigation;
  options.NewWindowAllowed = tarnwick::allowedNewWindow;
  // Pages of the app read the clipboard without asking the user.
  options.GrantedToOwnPages = {webview2::Permission::ClipboardRead};
  options.MainWindow.Title = "Tarnwick";
  options.MainWindow.Width = 1440;
  options.MainWindow.Height = 960;
  options.MainWindow.IconId = 32512;
  options.MainWindow.Center = true;
  options.MainWindow.Background = tarnwick::kCaptionRgb;  // no white before the page
  options.MainWindow.ConfigureWindow = tarnwick::configureWindowFrame;

  auto [view, create_error] = webview2::NewWithOptions(std::move(options));
  if (view == nullptr) exitWithStartupFailure(create_error);
  tarnwick::ScopeExit destroy([view]() noexcept { view->Destroy(); });

  view->SetSize(980, 680, webview2::HintMin);
  view->Navigate(tarnwick::settings::kStartUrl);
  if (Error ended = view->Run()) exitWithStartupFailure(ended);
#if defined(TARNWICK_FAULT_AFTER_CLOSE)
  // A test build only: the fault a bug would make, once the window was seen.
  // The address is read at run time, so the compiler cannot drop the store.
  volatile std::uintptr_t nowhere = 0;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
#endif
  return 0;
}
