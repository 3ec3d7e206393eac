// The browser's processes failing: the lifecycle brings them back.

#include <string>

#include "webview2/base/log.h"
#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

HRESULT ProcessFailed(Chromium& chromium, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
  const Result<COREWEBVIEW2_PROCESS_FAILED_KIND> kind =
      GetValue(args, &ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind);
  if (kind.err) {
    log::Println("Warning: a browser process failed: " + kind.err.message());
    return S_OK;
  }
  switch (kind.value) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: chromium.BrowserExited(); break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: chromium.ReloadAfterRendererExit(); break;
    default:
      // The runtime brings these back itself, or they touch no page of ours.
      log::Println("Warning: a browser process failed (kind " + std::to_string(static_cast<std::uint32_t>(kind.value)) +
                   ")");
      break;
  }
  return S_OK;
}

}  // namespace

Route ProcessFailuresRoute(const RouteSite& site) {
  Route route;
  route.On(site, site.webview, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
           IID_ICoreWebView2ProcessFailedEventHandler, "ProcessFailed", &ProcessFailed);
  return route;
}

}  // namespace webview2::edge
