/*
 * Reads who asks and for what, and writes the answer back, each through one slot of the runtime's
 * table.
 */
#include "webview2/edge/ICoreWebView2PermissionRequestedEventArgs.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<std::string> ICoreWebView2PermissionRequestedEventArgs::GetURI() const {
  return typed::GetString(vtbl->GetURI, Self(this));
}

Result<CoreWebView2PermissionKind> ICoreWebView2PermissionRequestedEventArgs::GetPermissionKind()
    const {
  // The template argument sets the type of the value read, so it must match the enum this slot
  // yields.
  return typed::Get<CoreWebView2PermissionKind>(vtbl->GetPermissionKind, Self(this));
}

Error ICoreWebView2PermissionRequestedEventArgs::PutState(CoreWebView2PermissionState state) const {
  // A setter yields no value, so only the err part of the call's outcome is passed on.
  return vtbl->PutState.CallMethod(Self(this), state).err;
}

}  // namespace webview2::edge
