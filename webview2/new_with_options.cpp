// Construction of the host around the WebView2 embedding: the only place that
// knows both.

#include <memory>

#include "webview2/base/log.h"
#include "webview2/edge/chromium.h"
#include "webview2/bridge/app_badge.h"
#include "webview2/host/host.h"
#include "webview2/webview.h"

namespace webview2 {

Result<WebView*> NewWithOptions(HostOptions options) {
  // Both live until the process ends: the runtime calls the embedding back
  // for as long as the process runs, and the registry points at the host.
  // The embedding is made first and learns its host right after.
  const auto host_slot = std::make_shared<webview*>(nullptr);
  const bool autofocus = options.Autofocus;
  const bool app_badge = options.AppBadge;
  const WindowSpec window_spec = options.MainWindow;
  auto* embedded = new edge::Chromium(
      std::move(options),
      edge::HostLink{
          // The host lives until the process ends, so its bridge may keep it.
          .PageMessage = [host_slot](std::string_view message) { (*host_slot)->msgcb(message); },
          .PageFullScreen = [host_slot](bool full_screen) { (*host_slot)->SetPageFullScreen(full_screen); },
          .RunLater = [host_slot](std::function<void()> work) { return (*host_slot)->RunLater(std::move(work)); },
          .Notifications = [host_slot] { return (*host_slot)->Notifications(); },
      });
  auto* host = new webview(*embedded, autofocus);
  *host_slot = host;

  watchWakeUpsOnThisThread(*host);
  if (Error e = host->CreateWithOptions(window_spec)) return {nullptr, e};
  if (embedded->ClosedDuringStartup()) {
    // The user closed the window before the browser was ready: not a
    // failure. The quit message is queued again, so Run returns at once and
    // the program ends as after any close.
    log::Println("the window was closed before the browser was ready");
  } else if (embedded->QuitDuringStartup()) {
    // The loop was ended while the window stayed: Run returns at once, as
    // asked, and no window without a browser is left on the screen.
    if (HWND window = host->hwnd()) ::DestroyWindow(window);
  }
  if (app_badge) {
    // The Badging API: its script after the page bridge's, its calls through
    // the bridge like any bound function's (the app's pages only), the count
    // shown once the page's event has returned.
    host->Bind(kAppBadgeFunction, BoundFunction{1, false, [host](std::span<const std::string_view> arguments) {
                                                  Invocation invocation;
                                                  const auto [badge, error] = ReadAppBadge(arguments);
                                                  if (error) {
                                                    invocation.argumentError = error;
                                                  } else {
                                                    host->Dispatch([host, badge = badge] { host->SetAppBadge(badge); });
                                                  }
                                                  return invocation;
                                                }});
    host->Init(kAppBadgeScript);
  }
  return {host, Error()};
}

}  // namespace webview2
