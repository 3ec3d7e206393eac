/*
 * Builds the COM object that the runtime calls when environment creation ends; the implementation
 * comes by reference and the caller owns the result.
 */
#include "webview2/edge/ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>
newICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl& impl) {
  return ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::New(impl);
}

}  // namespace webview2::edge
