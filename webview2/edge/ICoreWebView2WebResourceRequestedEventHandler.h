/*
 * Binds the resource-request event to a C++ interface. The alias gives the Handler template the
 * method, argument types and interface id, and the factory returns a handler built around the
 * caller's implementation.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2;
struct ICoreWebView2WebResourceRequestedEventArgs;

// Has to match the published id exactly, as COM compares whole ids.
inline constexpr Iid IID_ICoreWebView2WebResourceRequestedEventHandler{
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};

// ICoreWebView2WebResourceRequestedEventHandler: The runtime reports a resource request.
class ICoreWebView2WebResourceRequestedEventHandlerImpl {
 public:
  // Declared noexcept, so an exception that escapes an implementation ends the program instead of
  // reaching the runtime.
  virtual std::uintptr_t WebResourceRequested(
      ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept = 0;

 protected:
  // Rules out delete through this interface, which has no virtual destructor.
  ~ICoreWebView2WebResourceRequestedEventHandlerImpl() = default;
};

using ICoreWebView2WebResourceRequestedEventHandler =
    Handler<ICoreWebView2WebResourceRequestedEventHandlerImpl, ICoreWebView2*,
            ICoreWebView2WebResourceRequestedEventArgs*,
            &ICoreWebView2WebResourceRequestedEventHandlerImpl::WebResourceRequested,
            IID_ICoreWebView2WebResourceRequestedEventHandler>;

std::unique_ptr<ICoreWebView2WebResourceRequestedEventHandler>
newICoreWebView2WebResourceRequestedEventHandler(
    ICoreWebView2WebResourceRequestedEventHandlerImpl& impl);

}  // namespace webview2::edge
