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
struct ICoreWebView2NavigationCompletedEventArgs;

// ICoreWebView2NavigationCompletedEventHandler: A top-level navigation finished.
class _ICoreWebView2NavigationCompletedEventHandlerImpl {
 public:
  virtual std::uintptr_t NavigationCompleted(
      ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) noexcept = 0;

 protected:
  ~_ICoreWebView2NavigationCompletedEventHandlerImpl() = default;
};

struct _ICoreWebView2NavigationCompletedEventHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(_ICoreWebView2NavigationCompletedEventHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(_ICoreWebView2NavigationCompletedEventHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2NavigationCompletedEventHandlerVtbl, Invoke, 3);

struct ICoreWebView2NavigationCompletedEventHandler {
  const _ICoreWebView2NavigationCompletedEventHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  _ICoreWebView2NavigationCompletedEventHandlerImpl* impl;
};
static_assert(std::is_standard_layout_v<ICoreWebView2NavigationCompletedEventHandler> &&
              offsetof(ICoreWebView2NavigationCompletedEventHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2NavigationCompletedEventHandler{
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<ICoreWebView2NavigationCompletedEventHandler>
newICoreWebView2NavigationCompletedEventHandler(
    _ICoreWebView2NavigationCompletedEventHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerInvoke(std::uintptr_t self,
                                                                   std::uintptr_t sender,
                                                                   std::uintptr_t args) noexcept;

}  // namespace webview2::edge
