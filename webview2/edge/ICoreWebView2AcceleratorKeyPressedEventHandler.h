/*
 * Ties a C++ callback interface to the COM object that the runtime calls for accelerator keys.
 * Handler's template arguments name the interface, the two argument types, the member to call and
 * the interface ID, so a change to the virtual's signature has to be repeated there.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

// A declaration is enough for pointers, and the controller's header includes this one, so
// including it here would form a cycle.
struct ICoreWebView2Controller;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;

inline constexpr Iid IID_ICoreWebView2AcceleratorKeyPressedEventHandler{
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};

// ICoreWebView2AcceleratorKeyPressedEventHandler: The controller reports a key event; the handled
// mark written into the arguments takes effect on return.
class ICoreWebView2AcceleratorKeyPressedEventHandlerImpl {
 public:
  virtual std::uintptr_t AcceleratorKeyPressed(
      ICoreWebView2Controller* sender,
      ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept = 0;

 protected:
  // Protected and non-virtual, so no one can delete an implementation through this interface.
  ~ICoreWebView2AcceleratorKeyPressedEventHandlerImpl() = default;
};

using ICoreWebView2AcceleratorKeyPressedEventHandler =
    Handler<ICoreWebView2AcceleratorKeyPressedEventHandlerImpl, ICoreWebView2Controller*,
            ICoreWebView2AcceleratorKeyPressedEventArgs*,
            &ICoreWebView2AcceleratorKeyPressedEventHandlerImpl::AcceleratorKeyPressed,
            IID_ICoreWebView2AcceleratorKeyPressedEventHandler>;

std::unique_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>
newICoreWebView2AcceleratorKeyPressedEventHandler(
    ICoreWebView2AcceleratorKeyPressedEventHandlerImpl& impl);

}  // namespace webview2::edge
