#include "webview2/edge/ICoreWebView2NavigationCompletedEventHandler.h"

namespace webview2::edge {

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const _ICoreWebView2NavigationCompletedEventHandlerVtbl& NavigationCompletedEventTable() noexcept {
  static const _ICoreWebView2NavigationCompletedEventHandlerVtbl table{
      NewComProc(&_ICoreWebView2NavigationCompletedEventHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2NavigationCompletedEventHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2NavigationCompletedEventHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2NavigationCompletedEventHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<ICoreWebView2NavigationCompletedEventHandler> newICoreWebView2NavigationCompletedEventHandler(
    _ICoreWebView2NavigationCompletedEventHandlerImpl& impl) {
  return std::unique_ptr<ICoreWebView2NavigationCompletedEventHandler>(
      new ICoreWebView2NavigationCompletedEventHandler{&NavigationCompletedEventTable(), &impl});
}

std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2NavigationCompletedEventHandler, riid, out);
}

std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerIUnknownAddRef(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerIUnknownRelease(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2NavigationCompletedEventHandlerInvoke(std::uintptr_t self, std::uintptr_t sender,
                                                                   std::uintptr_t args) noexcept {
  auto* handler = reinterpret_cast<ICoreWebView2NavigationCompletedEventHandler*>(self);
  return handler->impl->NavigationCompleted(
      reinterpret_cast<ICoreWebView2*>(sender),
      reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
}

}  // namespace webview2::edge
