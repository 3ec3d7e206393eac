/*
 * Makes the COM handler for new-window events by handing the caller's implementation to the shared
 * Handler template.
 */
#include "webview2/edge/ICoreWebView2NewWindowRequestedEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2NewWindowRequestedEventHandler>
newICoreWebView2NewWindowRequestedEventHandler(
    ICoreWebView2NewWindowRequestedEventHandlerImpl& impl) {
  return ICoreWebView2NewWindowRequestedEventHandler::New(impl);
}

}  // namespace webview2::edge
