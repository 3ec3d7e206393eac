/*
 * Makes the COM handler for permission events by handing the caller's implementation to the shared
 * Handler template.
 */
#include "webview2/edge/ICoreWebView2PermissionRequestedEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2PermissionRequestedEventHandler>
newICoreWebView2PermissionRequestedEventHandler(
    ICoreWebView2PermissionRequestedEventHandlerImpl& impl) {
  return ICoreWebView2PermissionRequestedEventHandler::New(impl);
}

}  // namespace webview2::edge
