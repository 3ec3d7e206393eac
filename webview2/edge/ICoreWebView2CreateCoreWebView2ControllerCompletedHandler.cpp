/*
 * Builds the COM object that the runtime calls when controller creation ends; the implementation
 * comes by reference and the caller owns the result.
 */
#include "webview2/edge/ICoreWebView2CreateCoreWebView2ControllerCompletedHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>
newICoreWebView2CreateCoreWebView2ControllerCompletedHandler(
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl& impl) {
  return ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::New(impl);
}

}  // namespace webview2::edge
