// Permission requests: the app's own pages are answered by the embedder's
// table, every other page or frame is refused without a prompt.

#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

Permission PermissionOf(COREWEBVIEW2_PERMISSION_KIND kind) noexcept {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return Permission::Microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return Permission::Camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return Permission::Location;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return Permission::Notifications;
    case COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS: return Permission::OtherSensors;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ: return Permission::ClipboardRead;
    case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS: return Permission::MultipleAutomaticDownloads;
    case COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE: return Permission::FileReadWrite;
    case COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY: return Permission::Autoplay;
    case COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS: return Permission::LocalFonts;
    case COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES: return Permission::MidiSystemExclusiveMessages;
    case COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT: return Permission::WindowManagement;
    default: return Permission::Other;
  }
}

COREWEBVIEW2_PERMISSION_STATE StateOf(const PermissionTable& table, Permission permission) noexcept {
  const PermissionAnswer answer = CallEmbedder(
      "the permission table", [&] { return table(permission); }, PermissionAnswer::Deny);
  switch (answer) {
    case PermissionAnswer::Allow: return COREWEBVIEW2_PERMISSION_STATE_ALLOW;
    case PermissionAnswer::Ask: return COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    case PermissionAnswer::Deny: break;
  }
  return COREWEBVIEW2_PERMISSION_STATE_DENY;
}

HRESULT PermissionRequested(Chromium& chromium, ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
  const HostOptions& options = chromium.Options();
  // An answer kept in the profile would outlive a change of the table, and
  // the runtime would stop asking for it. A runtime older than the setting
  // keeps nothing.
  ComPtr<ICoreWebView2PermissionRequestedEventArgs3> args3;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs3,
                                     reinterpret_cast<void**>(args3.ReleaseAndGetAddressOf()))) &&
      args3) {
    args3->put_SavesInProfile(FALSE);
  }
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DENY;
  if (!chromium.OwnContentShown() && FromOwnPage(options, args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri)) {
    const Result<COREWEBVIEW2_PERMISSION_KIND> kind =
        GetValue(args, &ICoreWebView2PermissionRequestedEventArgs::get_PermissionKind);
    // A kind that cannot be read is refused, whatever the table grants.
    if (!kind.err) state = StateOf(options.OwnPagePermissions, PermissionOf(kind.value));
  }
  args->put_State(state);
  return S_OK;
}

}  // namespace

Route PermissionsRoute(const RouteSite& site) {
  Route route;
  if (!site.chromium.Options().OwnPagePermissions) return route;
  route.On(site, site.webview, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
           IID_ICoreWebView2PermissionRequestedEventHandler, "PermissionRequested", &PermissionRequested);
  return route;
}

}  // namespace webview2::edge
