// A program like Tarnwick (the same navigation and new-window policy, the
// same start page) that also binds functions for its pages: the page-call
// rows of the end-to-end table and the page-call benchmark run it. Its pages
// may show notifications, which it leaves to the runtime (no notification
// route): the row of the runtime's own notification UI runs it too.
//   add(a, b)       resolves with the sum
//   fail(message)   rejects with the message
//   echo(value)     resolves with the value
//   slow(value)     resolves with the value, after holding the window
//                   thread for 1.5 s

#include <windows.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/policy/policy.h"
#include "tarnwick/build_settings.h"
#include "webview2/webview.h"
#include "webview2/base/log.h"
#include "webview2/webview.h"

int main() {
  webview2::InitializeComOnThisThread();
  webview2::HostOptions options;
  const char* local = std::getenv("LOCALAPPDATA");
  if (local != nullptr) options.DataPath = std::string(local) + "\\TarnwickBridgeHost";
  options.NavigationAllowed = tarnwick::allowedNavigation;
  options.NewWindowAllowed = tarnwick::allowedNewWindow;
  options.OwnPages = tarnwick::appPage;
  options.OwnPagePermissions = [](webview2::Permission permission) noexcept {
    return permission == webview2::Permission::Notifications ? webview2::PermissionAnswer::Allow
                                                             : webview2::PermissionAnswer::Deny;
  };
  options.MainWindow.Title = "Tarnwick bridge host";
  options.MainWindow.Width = 1024;
  options.MainWindow.Height = 768;
  auto [view, create_error] = webview2::NewWithOptions(std::move(options));
  if (view == nullptr) {
    webview2::log::Println(create_error.message());
    return 1;
  }
  view->Bind("add", [](int a, int b) { return a + b; });
  view->Bind("fail", [](std::string message) { return webview2::Error(std::move(message)); });
  view->Bind("echo", [](nlohmann::json value) { return value; });
  view->Bind("slow", [](nlohmann::json value) {
    ::Sleep(1500);
    return value;
  });
  view->Navigate(tarnwick::settings::kStartUrl);
  const webview2::Error ended = view->Run();
  view->Destroy();
  if (ended) {
    webview2::log::Println(ended.message());
    return 1;
  }
  return 0;
}
