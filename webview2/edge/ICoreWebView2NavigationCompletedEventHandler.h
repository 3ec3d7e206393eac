/*
 * Lets a C++ implementation hear that a navigation has ended. The runtime calls the COM object
 * made by the factory, whose Handler type is bound to NavigationCompleted and to the interface ID
 * below.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2;
struct ICoreWebView2NavigationCompletedEventArgs;

inline constexpr Iid IID_ICoreWebView2NavigationCompletedEventHandler{
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};

// ICoreWebView2NavigationCompletedEventHandler: A top-level navigation finished.
class ICoreWebView2NavigationCompletedEventHandlerImpl {
 public:
  // Called for failed navigations as well, so finishing does not mean success: the arguments tell
  // which. The returned word is the HRESULT for the runtime.
  virtual std::uintptr_t NavigationCompleted(
      ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) noexcept = 0;

 protected:
  ~ICoreWebView2NavigationCompletedEventHandlerImpl() = default;
};

using ICoreWebView2NavigationCompletedEventHandler =
    Handler<ICoreWebView2NavigationCompletedEventHandlerImpl, ICoreWebView2*,
            ICoreWebView2NavigationCompletedEventArgs*,
            &ICoreWebView2NavigationCompletedEventHandlerImpl::NavigationCompleted,
            IID_ICoreWebView2NavigationCompletedEventHandler>;

std::unique_ptr<ICoreWebView2NavigationCompletedEventHandler>
newICoreWebView2NavigationCompletedEventHandler(
    ICoreWebView2NavigationCompletedEventHandlerImpl& impl);

}  // namespace webview2::edge
