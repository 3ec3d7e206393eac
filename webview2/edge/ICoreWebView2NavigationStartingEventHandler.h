/*
 * Gives a C++ implementation its say before a navigation begins. The runtime calls the COM object
 * from the factory, and the Handler alias names NavigationStarting as the method that receives the
 * view and the arguments.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2;
struct ICoreWebView2NavigationStartingEventArgs;

inline constexpr Iid IID_ICoreWebView2NavigationStartingEventHandler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};

// ICoreWebView2NavigationStartingEventHandler: A top-level navigation is about to start; a cancel
// written into the arguments takes effect on return.
class ICoreWebView2NavigationStartingEventHandlerImpl {
 public:
  // The runtime waits for this call to return before it goes on, so slow work here delays the
  // navigation.
  virtual std::uintptr_t NavigationStarting(
      ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) noexcept = 0;

 protected:
  // Keeps deletion with whoever knows the concrete type, since the destructor is not virtual.
  ~ICoreWebView2NavigationStartingEventHandlerImpl() = default;
};

using ICoreWebView2NavigationStartingEventHandler =
    Handler<ICoreWebView2NavigationStartingEventHandlerImpl, ICoreWebView2*,
            ICoreWebView2NavigationStartingEventArgs*,
            &ICoreWebView2NavigationStartingEventHandlerImpl::NavigationStarting,
            IID_ICoreWebView2NavigationStartingEventHandler>;

std::unique_ptr<ICoreWebView2NavigationStartingEventHandler>
newICoreWebView2NavigationStartingEventHandler(
    ICoreWebView2NavigationStartingEventHandlerImpl& impl);

}  // namespace webview2::edge
