// Tarnwick: a native window around the Tarnwick web application.

#include <string>

#include "shell/policy.h"
#include "shell/profile.h"
#include "shell/scope_exit.h"
#include "shell/startup_failure_box.h"
#include "shell/window_windows.h"
#include "tarnwick/build_settings.h"
#include "webview2/edge/corewebview2.h"
#include "webview2/log.h"
#include "webview2/webview.h"

int main() {
  using webview2::log::Fatal;

  // The window, the loop and every call into the browser run on this thread,
  // which must be a single-threaded COM apartment before anything else.
  webview2::edge::InitializeComOnThisThread();

  // Before anything that can fail: a user who started the program from the
  // desktop sees no log, so every fatal line below also gets a message box.
  tarnwick::showStartupFailures();

  auto [profile, locate_error] = tarnwick::desktopProfileDir();
  if (locate_error) Fatal("locate desktop profile: " + locate_error.message());
  if (auto error = tarnwick::createProfileDir(profile)) {
    Fatal("create desktop profile: " + error.message());
  }

  webview2::HostOptions options;
  options.DebugMode = false;
  options.DataPath = profile;
  options.Autofocus = true;
  options.NavigationAllowed = tarnwick::allowedNavigation;
  options.NewWindowAllowed = tarnwick::allowedNewWindow;
  options.MainWindow.Title = "Tarnwick";
  options.MainWindow.Width = 1440;
  options.MainWindow.Height = 960;
  options.MainWindow.IconId = 32512;
  options.MainWindow.Center = true;
  options.MainWindow.Background = 0x090806;  // the caption's colour: no white before the page
  options.MainWindow.ConfigureWindow = tarnwick::configureWindowFrame;

  webview2::WebView* view = webview2::NewWithOptions(std::move(options));
  if (view == nullptr) Fatal("WebView2 could not be created");
  tarnwick::ScopeExit destroy([view]() noexcept { view->Destroy(); });

  view->SetSize(980, 680, webview2::HintMin);
  view->Navigate(tarnwick::settings::kStartUrl);
  view->Run();
  return 0;
}
