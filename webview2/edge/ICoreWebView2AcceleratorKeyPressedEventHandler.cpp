/*
 * Builds the COM object for key events around an implementation passed by reference, and gives the
 * caller ownership of that object.
 */
#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventHandler.h"

namespace webview2::edge {

std::unique_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>
newICoreWebView2AcceleratorKeyPressedEventHandler(
    ICoreWebView2AcceleratorKeyPressedEventHandlerImpl& impl) {
  return ICoreWebView2AcceleratorKeyPressedEventHandler::New(impl);
}

}  // namespace webview2::edge
