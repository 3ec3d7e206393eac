// Construction of the host around the WebView2 embedding: the only place that
// knows both.

#include <memory>

#include "webview2/edge/chromium.h"
#include "webview2/host.h"
#include "webview2/log.h"
#include "webview2/webview.h"

namespace webview2 {

std::pair<WebView*, Error> NewWithOptions(HostOptions options) {
  // Both live until the process ends: the runtime calls the embedding back
  // for as long as the process runs, and the registry points at the host.
  edge::Chromium* embedded = edge::NewChromium().release();
  auto* host = new webview(*embedded, options.Autofocus);
  embedded->MessageCallback = [host](std::string_view message) { host->msgcb(message); };
  embedded->DataPath = options.DataPath;
  embedded->NavigationAllowedCallback = options.NavigationAllowed;
  embedded->NewWindowAllowedCallback = options.NewWindowAllowed;
  embedded->RefusedByUserCallback = options.OpenExternally;
  embedded->EditingContextMenusOnly = options.EditingContextMenus && !options.DebugMode;
  if (options.MainWindow.Background) {
    embedded->DefaultBackgroundColor = edge::OpaqueColor(*options.MainWindow.Background);
  }
  // Every browser gets these, also one that replaces a browser whose process
  // ended; a failure ends the browser.
  embedded->ConfigureSettings = [debug = options.DebugMode](ICoreWebView2Settings& settings) {
    if (Error e = edge::Check(settings.put_AreDefaultContextMenusEnabled(debug ? TRUE : FALSE))) return e;
    return edge::Check(settings.put_AreDevToolsEnabled(debug ? TRUE : FALSE));
  };
  for (Permission granted : options.GrantedToOwnPages) {
    embedded->SetPermission(granted == Permission::ClipboardRead ? COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ
                                                                 : COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
                            COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  }

  watchWakeUpsOnThisThread(*host);
  if (Error e = host->CreateWithOptions(options.MainWindow)) return {nullptr, e};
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
  return {host, Error()};
}

}  // namespace webview2
