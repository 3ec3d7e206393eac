#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "webview2/edge/comproc.h"
#include "webview2/edge/handler.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

struct ICoreWebView2AcceleratorKeyPressedEventArgs;
struct ICoreWebView2Controller;

// ICoreWebView2AcceleratorKeyPressedEventHandler: The controller reports a key event.
class _ICoreWebView2AcceleratorKeyPressedEventHandlerImpl {
 public:
  virtual std::uintptr_t AcceleratorKeyPressed(
      ICoreWebView2Controller* sender,
      ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept = 0;

 protected:
  ~_ICoreWebView2AcceleratorKeyPressedEventHandlerImpl() = default;
};

struct _ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(_ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(_ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl, Invoke, 3);

struct ICoreWebView2AcceleratorKeyPressedEventHandler {
  const _ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  _ICoreWebView2AcceleratorKeyPressedEventHandlerImpl* impl;
};
static_assert(std::is_standard_layout_v<ICoreWebView2AcceleratorKeyPressedEventHandler> &&
              offsetof(ICoreWebView2AcceleratorKeyPressedEventHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2AcceleratorKeyPressedEventHandler{
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>
newICoreWebView2AcceleratorKeyPressedEventHandler(
    _ICoreWebView2AcceleratorKeyPressedEventHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerInvoke(std::uintptr_t self,
                                                                     std::uintptr_t sender,
                                                                     std::uintptr_t args) noexcept;

}  // namespace webview2::edge
