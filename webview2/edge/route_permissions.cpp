// Permission requests: the app's own pages get what the host grants them
// without asking; any other page gets the runtime's usual handling.

#include <algorithm>

#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

COREWEBVIEW2_PERMISSION_KIND KindOf(Permission permission) {
  switch (permission) {
    case Permission::ClipboardRead:
      return COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ;
    case Permission::Notifications:
      return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
  }
  return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
}

HRESULT PermissionRequested(Chromium& chromium, ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
  const HostOptions& options = chromium.Options();
  const COREWEBVIEW2_PERMISSION_KIND kind =
      GetValue(args, &ICoreWebView2PermissionRequestedEventArgs::get_PermissionKind).value;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  if (FromOwnPage(options, args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri) &&
      std::any_of(options.GrantedToOwnPages.begin(), options.GrantedToOwnPages.end(),
                  [kind](Permission granted) { return KindOf(granted) == kind; })) {
    state = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  }
  args->put_State(state);
  return S_OK;
}

}  // namespace

Route PermissionsRoute(const RouteSite& site) {
  Route route;
  if (site.chromium.Options().GrantedToOwnPages.empty()) return route;
  route.On(site, site.webview, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
           IID_ICoreWebView2PermissionRequestedEventHandler, "PermissionRequested", &PermissionRequested);
  return route;
}

}  // namespace webview2::edge
