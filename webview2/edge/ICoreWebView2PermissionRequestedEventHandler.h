/*
 * Binds the permission event to a C++ interface. A handler made by the factory carries the event
 * to PermissionRequested, where the implementation reads the request from args and answers through
 * the same object.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2;
struct ICoreWebView2PermissionRequestedEventArgs;

// COM tells interfaces apart by this id alone, so it must equal the published one byte for byte.
inline constexpr Iid IID_ICoreWebView2PermissionRequestedEventHandler{
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};

// ICoreWebView2PermissionRequestedEventHandler: The page asks for a permission; the state written
// into the arguments is the answer.
class ICoreWebView2PermissionRequestedEventHandlerImpl {
 public:
  // The method's address is a template argument of the alias below, so its signature and the
  // alias's argument types must change together.
  virtual std::uintptr_t PermissionRequested(
      ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) noexcept = 0;

 protected:
  // Keeps delete through this interface from compiling, since the destructor is not virtual.
  ~ICoreWebView2PermissionRequestedEventHandlerImpl() = default;
};

using ICoreWebView2PermissionRequestedEventHandler =
    Handler<ICoreWebView2PermissionRequestedEventHandlerImpl, ICoreWebView2*,
            ICoreWebView2PermissionRequestedEventArgs*,
            &ICoreWebView2PermissionRequestedEventHandlerImpl::PermissionRequested,
            IID_ICoreWebView2PermissionRequestedEventHandler>;

std::unique_ptr<ICoreWebView2PermissionRequestedEventHandler>
newICoreWebView2PermissionRequestedEventHandler(
    ICoreWebView2PermissionRequestedEventHandlerImpl& impl);

}  // namespace webview2::edge
