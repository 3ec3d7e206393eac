/*
 * Makes the COM handler for resource requests by handing the caller's implementation to the shared
 * Handler template.
 */
#include "webview2/edge/ICoreWebView2WebResourceRequestedEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2WebResourceRequestedEventHandler>
newICoreWebView2WebResourceRequestedEventHandler(
    ICoreWebView2WebResourceRequestedEventHandlerImpl& impl) {
  return ICoreWebView2WebResourceRequestedEventHandler::New(impl);
}

}  // namespace webview2::edge
