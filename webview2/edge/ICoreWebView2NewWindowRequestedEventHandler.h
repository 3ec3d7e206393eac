#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "webview2/edge/comproc.h"
#include "webview2/edge/handler.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

struct ICoreWebView2;
struct ICoreWebView2NewWindowRequestedEventArgs;

// ICoreWebView2NewWindowRequestedEventHandler: The page asks for a new window; a handled mark
// written into the arguments takes effect on return.
class _ICoreWebView2NewWindowRequestedEventHandlerImpl {
 public:
  virtual std::uintptr_t NewWindowRequested(
      ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) noexcept = 0;

 protected:
  ~_ICoreWebView2NewWindowRequestedEventHandlerImpl() = default;
};

struct _ICoreWebView2NewWindowRequestedEventHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(_ICoreWebView2NewWindowRequestedEventHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(_ICoreWebView2NewWindowRequestedEventHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2NewWindowRequestedEventHandlerVtbl, Invoke, 3);

struct ICoreWebView2NewWindowRequestedEventHandler {
  const _ICoreWebView2NewWindowRequestedEventHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  _ICoreWebView2NewWindowRequestedEventHandlerImpl* impl;
};
static_assert(std::is_standard_layout_v<ICoreWebView2NewWindowRequestedEventHandler> &&
              offsetof(ICoreWebView2NewWindowRequestedEventHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2NewWindowRequestedEventHandler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<ICoreWebView2NewWindowRequestedEventHandler>
newICoreWebView2NewWindowRequestedEventHandler(
    _ICoreWebView2NewWindowRequestedEventHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerInvoke(std::uintptr_t self,
                                                                  std::uintptr_t sender,
                                                                  std::uintptr_t args) noexcept;

}  // namespace webview2::edge
