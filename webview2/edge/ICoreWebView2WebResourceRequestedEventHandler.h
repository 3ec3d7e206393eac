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
struct ICoreWebView2WebResourceRequestedEventArgs;

// ICoreWebView2WebResourceRequestedEventHandler: The runtime reports a resource request.
class _ICoreWebView2WebResourceRequestedEventHandlerImpl {
 public:
  virtual std::uintptr_t WebResourceRequested(
      ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept = 0;

 protected:
  ~_ICoreWebView2WebResourceRequestedEventHandlerImpl() = default;
};

struct _ICoreWebView2WebResourceRequestedEventHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(_ICoreWebView2WebResourceRequestedEventHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(_ICoreWebView2WebResourceRequestedEventHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2WebResourceRequestedEventHandlerVtbl, Invoke, 3);

struct iCoreWebView2WebResourceRequestedEventHandler {
  const _ICoreWebView2WebResourceRequestedEventHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  _ICoreWebView2WebResourceRequestedEventHandlerImpl* impl;
};
static_assert(std::is_standard_layout_v<iCoreWebView2WebResourceRequestedEventHandler> &&
              offsetof(iCoreWebView2WebResourceRequestedEventHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2WebResourceRequestedEventHandler{
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<iCoreWebView2WebResourceRequestedEventHandler>
newICoreWebView2WebResourceRequestedEventHandler(
    _ICoreWebView2WebResourceRequestedEventHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerInvoke(std::uintptr_t self,
                                                                    std::uintptr_t sender,
                                                                    std::uintptr_t args) noexcept;

}  // namespace webview2::edge
