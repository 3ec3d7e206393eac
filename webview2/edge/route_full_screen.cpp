// The page's fullscreen (a video's button, requestFullscreen) is the window's:
// the host makes it cover the monitor, and gives it back when the page leaves.

#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

HRESULT ContainsFullScreenElementChanged(Chromium& chromium, ICoreWebView2* webview, IUnknown*) {
  const Result<BOOL> full_screen = GetValue(webview, &ICoreWebView2::get_ContainsFullScreenElement);
  // Unreadable: the window stays as it is, and the page fills its client area.
  if (full_screen.err || !chromium.Host().PageFullScreen) return S_OK;
  chromium.Host().PageFullScreen(full_screen.value != FALSE);
  return S_OK;
}

}  // namespace

Route FullScreenRoute(const RouteSite& site) {
  Route route;
  if (!site.chromium.Options().PageFullScreen) return route;
  route.On(site, site.webview, &ICoreWebView2::add_ContainsFullScreenElementChanged,
           &ICoreWebView2::remove_ContainsFullScreenElementChanged,
           IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler, "ContainsFullScreenElementChanged",
           &ContainsFullScreenElementChanged);
  return route;
}

}  // namespace webview2::edge
