#include "webview2/edge/ICoreWebView2NewWindowRequestedEventHandler.h"

namespace webview2::edge {

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const _ICoreWebView2NewWindowRequestedEventHandlerVtbl& NewWindowRequestedEventTable() noexcept {
  static const _ICoreWebView2NewWindowRequestedEventHandlerVtbl table{
      NewComProc(&_ICoreWebView2NewWindowRequestedEventHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2NewWindowRequestedEventHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2NewWindowRequestedEventHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2NewWindowRequestedEventHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<ICoreWebView2NewWindowRequestedEventHandler> newICoreWebView2NewWindowRequestedEventHandler(
    _ICoreWebView2NewWindowRequestedEventHandlerImpl& impl) {
  return std::unique_ptr<ICoreWebView2NewWindowRequestedEventHandler>(
      new ICoreWebView2NewWindowRequestedEventHandler{&NewWindowRequestedEventTable(), &impl});
}

std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2NewWindowRequestedEventHandler, riid, out);
}

std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerIUnknownAddRef(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerIUnknownRelease(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2NewWindowRequestedEventHandlerInvoke(std::uintptr_t self, std::uintptr_t sender,
                                                                  std::uintptr_t args) noexcept {
  auto* handler = reinterpret_cast<ICoreWebView2NewWindowRequestedEventHandler*>(self);
  return handler->impl->NewWindowRequested(reinterpret_cast<ICoreWebView2*>(sender),
                                           reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
}

}  // namespace webview2::edge
