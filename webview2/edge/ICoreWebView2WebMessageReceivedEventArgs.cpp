/*
 * Reads the sender's URI through its table slot as a string or an error.
 */
#include "webview2/edge/ICoreWebView2WebMessageReceivedEventArgs.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<std::string> ICoreWebView2WebMessageReceivedEventArgs::GetSource() const {
  return typed::GetString(vtbl->GetSource, Self(this));
}

}  // namespace webview2::edge
