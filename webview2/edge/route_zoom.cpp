// The user's zoom holds: the runtime keeps a zoom the user sets for the page
// only, and one the host sets as its default for every page after it.

#include <functional>

#include "webview2/base/log.h"
#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

void PutZoom(ICoreWebView2Controller* controller, double zoom) {
  if (Error e = Check(controller->put_ZoomFactor(zoom))) {
    log::Println("Warning: the browser refused the zoom: " + e.message());
  }
}

HRESULT ZoomFactorChanged(Chromium& chromium, ICoreWebView2Controller* controller, IUnknown*) {
  const Result<double> zoom = GetValue(controller, &ICoreWebView2Controller::get_ZoomFactor);
  // The default the host set, back after a navigation, is no change of the
  // user's; nor is the host's own factor.
  if (zoom.err || zoom.value == chromium.Zoom()) return S_OK;
  chromium.RememberZoom(zoom.value);
  // In range (the runtime's own value), this raises no event again.
  PutZoom(controller, zoom.value);
  if (const auto& changed = chromium.Options().ZoomChanged) {
    // A listener that throws is the queue's to report.
    chromium.Host().RunLater([changed, value = zoom.value] { changed(value); });
  }
  return S_OK;
}

}  // namespace

Route ZoomRoute(const RouteSite& site) {
  Route route;
  const HostOptions& options = site.chromium.Options();
  if (!options.Zoom && !options.ZoomChanged) return route;
  route.On(site, site.controller, &ICoreWebView2Controller::add_ZoomFactorChanged,
           &ICoreWebView2Controller::remove_ZoomFactorChanged, IID_ICoreWebView2ZoomFactorChangedEventHandler,
           "ZoomFactorChanged", &ZoomFactorChanged);
  // The embedder's zoom, or the user's from the browser this one replaces.
  PutZoom(site.controller.Get(), site.chromium.Zoom());
  return route;
}

}  // namespace webview2::edge
