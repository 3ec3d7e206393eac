/*
 * Fetches the request object from the event's arguments as a typed interface pointer or an error.
 */
#include "webview2/edge/ICoreWebView2WebResourceRequestedEventArgs.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<ICoreWebView2WebResourceRequest*> ICoreWebView2WebResourceRequestedEventArgs::GetRequest()
    const {
  return typed::GetInterface<ICoreWebView2WebResourceRequest>(vtbl->GetRequest, Self(this));
}

}  // namespace webview2::edge
