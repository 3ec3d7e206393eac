/*
 * Builds the COM object for starting navigations around an implementation passed by reference, and
 * gives the caller ownership of that object.
 */
#include "webview2/edge/ICoreWebView2NavigationStartingEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2NavigationStartingEventHandler>
newICoreWebView2NavigationStartingEventHandler(
    ICoreWebView2NavigationStartingEventHandlerImpl& impl) {
  return ICoreWebView2NavigationStartingEventHandler::New(impl);
}

}  // namespace webview2::edge
