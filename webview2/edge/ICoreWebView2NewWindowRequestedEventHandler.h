/*
 * Binds the new-window event to a C++ interface. The Handler alias ties together the
 * implementation class, the two argument types, the method to call and the interface id, and the
 * factory builds such a handler around a given implementation.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

// Pointers are all this header needs; code that reads the arguments must include their own header.
struct ICoreWebView2;
struct ICoreWebView2NewWindowRequestedEventArgs;

inline constexpr Iid IID_ICoreWebView2NewWindowRequestedEventHandler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

// ICoreWebView2NewWindowRequestedEventHandler: The page asks for a new window; a handled mark
// written into the arguments takes effect on return.
class ICoreWebView2NewWindowRequestedEventHandlerImpl {
 public:
  // Must not throw: an exception leaving a noexcept function ends the program.
  virtual std::uintptr_t NewWindowRequested(
      ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) noexcept = 0;

 protected:
  // Protected and not virtual, so nobody can delete an implementation through this interface; its
  // owner destroys it.
  ~ICoreWebView2NewWindowRequestedEventHandlerImpl() = default;
};

using ICoreWebView2NewWindowRequestedEventHandler =
    Handler<ICoreWebView2NewWindowRequestedEventHandlerImpl, ICoreWebView2*,
            ICoreWebView2NewWindowRequestedEventArgs*,
            &ICoreWebView2NewWindowRequestedEventHandlerImpl::NewWindowRequested,
            IID_ICoreWebView2NewWindowRequestedEventHandler>;

std::unique_ptr<ICoreWebView2NewWindowRequestedEventHandler>
newICoreWebView2NewWindowRequestedEventHandler(
    ICoreWebView2NewWindowRequestedEventHandlerImpl& impl);

}  // namespace webview2::edge
