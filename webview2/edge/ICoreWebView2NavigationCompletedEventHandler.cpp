/*
 * Builds the COM object for finished navigations around an implementation passed by reference, and
 * gives the caller ownership of that object.
 */
#include "webview2/edge/ICoreWebView2NavigationCompletedEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2NavigationCompletedEventHandler>
newICoreWebView2NavigationCompletedEventHandler(
    ICoreWebView2NavigationCompletedEventHandlerImpl& impl) {
  return ICoreWebView2NavigationCompletedEventHandler::New(impl);
}

}  // namespace webview2::edge
