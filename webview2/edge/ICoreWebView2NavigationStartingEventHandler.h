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
struct ICoreWebView2NavigationStartingEventArgs;

// ICoreWebView2NavigationStartingEventHandler: A top-level navigation is about to start; a cancel
// written into the arguments takes effect on return.
class _ICoreWebView2NavigationStartingEventHandlerImpl {
 public:
  virtual std::uintptr_t NavigationStarting(
      ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) noexcept = 0;

 protected:
  ~_ICoreWebView2NavigationStartingEventHandlerImpl() = default;
};

struct _ICoreWebView2NavigationStartingEventHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(_ICoreWebView2NavigationStartingEventHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(_ICoreWebView2NavigationStartingEventHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2NavigationStartingEventHandlerVtbl, Invoke, 3);

struct ICoreWebView2NavigationStartingEventHandler {
  const _ICoreWebView2NavigationStartingEventHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  _ICoreWebView2NavigationStartingEventHandlerImpl* impl;
};
static_assert(std::is_standard_layout_v<ICoreWebView2NavigationStartingEventHandler> &&
              offsetof(ICoreWebView2NavigationStartingEventHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2NavigationStartingEventHandler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<ICoreWebView2NavigationStartingEventHandler>
newICoreWebView2NavigationStartingEventHandler(
    _ICoreWebView2NavigationStartingEventHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerInvoke(std::uintptr_t self,
                                                                  std::uintptr_t sender,
                                                                  std::uintptr_t args) noexcept;

}  // namespace webview2::edge
