/*
 * Switches the developer tools and the default context menus on or off, each through its own
 * setter slot and with the runtime's refusal returned as an Error.
 */
#include "webview2/edge/ICoreWebViewSettings.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Error ICoreWebViewSettings::PutAreDevToolsEnabled(bool enabled) const {
  return typed::PutBool(vtbl->PutAreDevToolsEnabled, Self(this), enabled);
}

Error ICoreWebViewSettings::PutAreDefaultContextMenusEnabled(bool enabled) const {
  return typed::PutBool(vtbl->PutAreDefaultContextMenusEnabled, Self(this), enabled);
}

}  // namespace webview2::edge
