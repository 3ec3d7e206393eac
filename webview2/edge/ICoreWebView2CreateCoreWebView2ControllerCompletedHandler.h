#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "webview2/edge/comproc.h"
#include "webview2/edge/handler.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

struct ICoreWebView2Controller;

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler: The runtime hands over the controller
// (or the HRESULT of its failure).
class _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl {
 public:
  virtual std::uintptr_t CreateCoreWebView2ControllerCompleted(
      std::uintptr_t errorCode, ICoreWebView2Controller* controller) noexcept = 0;

 protected:
  ~_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl() = default;
};

struct _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl, Invoke, 3);

struct iCoreWebView2CreateCoreWebView2ControllerCompletedHandler {
  const _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl* impl;
};
static_assert(
    std::is_standard_layout_v<iCoreWebView2CreateCoreWebView2ControllerCompletedHandler> &&
    offsetof(iCoreWebView2CreateCoreWebView2ControllerCompletedHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<iCoreWebView2CreateCoreWebView2ControllerCompletedHandler>
newICoreWebView2CreateCoreWebView2ControllerCompletedHandler(
    _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerInvoke(
    std::uintptr_t self, std::uintptr_t errorCode, std::uintptr_t controller) noexcept;

}  // namespace webview2::edge
