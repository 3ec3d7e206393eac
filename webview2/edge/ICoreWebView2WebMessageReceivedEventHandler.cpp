/*
 * Makes the COM handler for web messages by handing the caller's implementation to the shared
 * Handler template.
 */
#include "webview2/edge/ICoreWebView2WebMessageReceivedEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2WebMessageReceivedEventHandler>
newICoreWebView2WebMessageReceivedEventHandler(
    ICoreWebView2WebMessageReceivedEventHandlerImpl& impl) {
  return ICoreWebView2WebMessageReceivedEventHandler::New(impl);
}

}  // namespace webview2::edge
