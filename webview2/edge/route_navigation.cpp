// Top-level navigations and new windows: the embedder's predicates decide,
// and a refused request that the user started is handed on.

#include <string>

#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

// OpenExternally hears the request once the runtime's event has returned:
// what it does (start another program) may run a nested message loop, which
// the runtime does not support inside its callbacks. When the work cannot be
// queued the request just stays refused.
void HandOnRefusedByUser(Chromium& chromium, const std::string& uri) noexcept {
  if (!chromium.Options().OpenExternally || !chromium.Host().RunLater) return;
  try {
    chromium.Host().RunLater([open = chromium.Options().OpenExternally, uri] { open(uri); });
  } catch (...) {
  }
}

HRESULT NavigationStarting(Chromium& chromium, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  // The program's own page is no page the policy judges, nor one to go back to.
  if (chromium.TakeOwnNavigation(args)) return S_OK;
  const UrlPredicate& allowed = chromium.Options().NavigationAllowed;
  // Without a predicate the arguments are not read at all, so there is no
  // page to remember for a browser that replaces a failed one.
  if (!allowed) return S_OK;
  const Result<std::string> uri = GetString(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  if (!uri.err && Allows(allowed, uri.value)) {
    chromium.RememberAllowedNavigation(uri.value);
    return S_OK;
  }
  args->put_Cancel(TRUE);
  if (uri.err) return S_OK;
  // A flag that cannot be read counts as a script's navigation, or a redirect.
  const Result<BOOL> user = GetValue(args, &ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated);
  if (user.err || !user.value) return S_OK;
  const Result<BOOL> redirect = GetValue(args, &ICoreWebView2NavigationStartingEventArgs::get_IsRedirected);
  if (!redirect.err && !redirect.value) HandOnRefusedByUser(chromium, uri.value);
  return S_OK;
}

HRESULT NewWindowRequested(Chromium& chromium, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
  const UrlPredicate& allowed = chromium.Options().NewWindowAllowed;
  const Result<std::string> uri = GetString(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
  if (!uri.err && allowed && Allows(allowed, uri.value)) return S_OK;
  args->put_Handled(TRUE);
  if (uri.err) return S_OK;
  const Result<BOOL> user = GetValue(args, &ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated);
  if (!user.err && user.value) HandOnRefusedByUser(chromium, uri.value);
  return S_OK;
}

// The old document lives until the new one commits: a call it sends before
// then is still its own, and its reply must not reach the next page.
HRESULT ContentLoading(Chromium& chromium, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
  chromium.DocumentCommitted();
  chromium.OwnContentCommitted(args);
  return S_OK;
}

// After a failure the browser is on its way out, perhaps behind a modal box
// for a while: nothing new opens in it meanwhile.
void CancelNavigation(ICoreWebView2NavigationStartingEventArgs* args) {
  args->put_Cancel(TRUE);
}
void RefuseNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
}

}  // namespace

// Always registered: with no predicate every committed document still moves
// the document number on, and every new window is refused. Without any one
// of its handlers the browser does not go on: every navigation would go
// ahead, the runtime would open windows of its own, or a reply would reach
// the document after the one that asked.
Route NavigationRoute(const RouteSite& site) {
  Route route(Route::Need::Confines);
  route.On(site, site.webview, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
           IID_ICoreWebView2NavigationStartingEventHandler, "NavigationStarting", &NavigationStarting,
           &CancelNavigation);
  route.On(site, site.webview, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
           IID_ICoreWebView2NewWindowRequestedEventHandler, "NewWindowRequested", &NewWindowRequested,
           &RefuseNewWindow);
  route.On(site, site.webview, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
           IID_ICoreWebView2ContentLoadingEventHandler, "ContentLoading", &ContentLoading);
  return route;
}

}  // namespace webview2::edge
