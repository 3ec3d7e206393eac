/*
 * Fetches the view's settings object by handing the GetSettings slot and the object to
 * typed::GetInterface.
 */
#include "webview2/edge/ICoreWebView2.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<ICoreWebViewSettings*> ICoreWebView2::GetSettings() const {
  return typed::GetInterface<ICoreWebViewSettings>(vtbl->GetSettings, Self(this));
}

}  // namespace webview2::edge
