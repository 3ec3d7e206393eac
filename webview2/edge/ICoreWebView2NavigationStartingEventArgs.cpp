/*
 * Reads the target address and writes the cancel flag of a starting navigation, each through one
 * vtable slot and a typed helper.
 */
#include "webview2/edge/ICoreWebView2NavigationStartingEventArgs.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<std::string> ICoreWebView2NavigationStartingEventArgs::GetURI() const {
  return typed::GetString(vtbl->GetURI, Self(this));
}

Error ICoreWebView2NavigationStartingEventArgs::PutCancel(bool cancel) const {
  return typed::PutBool(vtbl->PutCancel, Self(this), cancel);
}

}  // namespace webview2::edge
