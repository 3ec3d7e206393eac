/*
 * Binds the process-failure event to a C++ interface. The alias fixes the method, argument types
 * and interface id at compile time, and the factory joins them to an implementation object at run
 * time.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2;
struct ICoreWebView2ProcessFailedEventArgs;

// The id under which COM knows this handler; a changed byte would name a different interface.
inline constexpr Iid IID_ICoreWebView2ProcessFailedEventHandler{
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};

// ICoreWebView2ProcessFailedEventHandler: one of the browser's processes ended
// or stopped answering.
class ICoreWebView2ProcessFailedEventHandlerImpl {
 public:
  // An implementation has to deal with its own exceptions, as one that escapes noexcept ends the
  // program.
  virtual std::uintptr_t ProcessFailed(ICoreWebView2* sender,
                                       ICoreWebView2ProcessFailedEventArgs* args) noexcept = 0;

 protected:
  // Not public, so the implementation is destroyed as its own concrete type.
  ~ICoreWebView2ProcessFailedEventHandlerImpl() = default;
};

using ICoreWebView2ProcessFailedEventHandler =
    Handler<ICoreWebView2ProcessFailedEventHandlerImpl, ICoreWebView2*,
            ICoreWebView2ProcessFailedEventArgs*,
            &ICoreWebView2ProcessFailedEventHandlerImpl::ProcessFailed,
            IID_ICoreWebView2ProcessFailedEventHandler>;

std::unique_ptr<ICoreWebView2ProcessFailedEventHandler> newICoreWebView2ProcessFailedEventHandler(
    ICoreWebView2ProcessFailedEventHandlerImpl& impl);

}  // namespace webview2::edge
