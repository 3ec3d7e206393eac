#include "webview2/edge/ICoreWebView2WebResourceRequestedEventHandler.h"

namespace webview2::edge {

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const _ICoreWebView2WebResourceRequestedEventHandlerVtbl& WebResourceRequestedEventTable() noexcept {
  static const _ICoreWebView2WebResourceRequestedEventHandlerVtbl table{
      NewComProc(&_ICoreWebView2WebResourceRequestedEventHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2WebResourceRequestedEventHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2WebResourceRequestedEventHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2WebResourceRequestedEventHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<iCoreWebView2WebResourceRequestedEventHandler>
newICoreWebView2WebResourceRequestedEventHandler(_ICoreWebView2WebResourceRequestedEventHandlerImpl& impl) {
  return std::unique_ptr<iCoreWebView2WebResourceRequestedEventHandler>(
      new iCoreWebView2WebResourceRequestedEventHandler{&WebResourceRequestedEventTable(), &impl});
}

std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2WebResourceRequestedEventHandler, riid, out);
}

std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerIUnknownAddRef(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerIUnknownRelease(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2WebResourceRequestedEventHandlerInvoke(std::uintptr_t self,
                                                                    std::uintptr_t sender,
                                                                    std::uintptr_t args) noexcept {
  auto* handler = reinterpret_cast<iCoreWebView2WebResourceRequestedEventHandler*>(self);
  return handler->impl->WebResourceRequested(
      reinterpret_cast<ICoreWebView2*>(sender),
      reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
}

}  // namespace webview2::edge
