/*
 * Makes the COM handler for process failures by handing the caller's implementation to the shared
 * Handler template.
 */
#include "webview2/edge/ICoreWebView2ProcessFailedEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2ProcessFailedEventHandler> newICoreWebView2ProcessFailedEventHandler(
    ICoreWebView2ProcessFailedEventHandlerImpl& impl) {
  return ICoreWebView2ProcessFailedEventHandler::New(impl);
}

}  // namespace webview2::edge
