/*
 * Reads the requested URL and writes the handled mark by calling the matching table slots through
 * the typed helpers, which report failure in the returned Result or Error.
 */
#include "webview2/edge/ICoreWebView2NewWindowRequestedEventArgs.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<std::string> ICoreWebView2NewWindowRequestedEventArgs::GetURI() const {
  return typed::GetString(vtbl->GetURI, Self(this));
}

Error ICoreWebView2NewWindowRequestedEventArgs::PutHandled(bool handled) const {
  return typed::PutBool(vtbl->PutHandled, Self(this), handled);
}

}  // namespace webview2::edge
