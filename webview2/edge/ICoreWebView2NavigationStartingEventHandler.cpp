#include "webview2/edge/ICoreWebView2NavigationStartingEventHandler.h"

namespace webview2::edge {

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const _ICoreWebView2NavigationStartingEventHandlerVtbl& NavigationStartingEventTable() noexcept {
  static const _ICoreWebView2NavigationStartingEventHandlerVtbl table{
      NewComProc(&_ICoreWebView2NavigationStartingEventHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2NavigationStartingEventHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2NavigationStartingEventHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2NavigationStartingEventHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<ICoreWebView2NavigationStartingEventHandler> newICoreWebView2NavigationStartingEventHandler(
    _ICoreWebView2NavigationStartingEventHandlerImpl& impl) {
  return std::unique_ptr<ICoreWebView2NavigationStartingEventHandler>(
      new ICoreWebView2NavigationStartingEventHandler{&NavigationStartingEventTable(), &impl});
}

std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2NavigationStartingEventHandler, riid, out);
}

std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerIUnknownAddRef(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerIUnknownRelease(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2NavigationStartingEventHandlerInvoke(std::uintptr_t self, std::uintptr_t sender,
                                                                  std::uintptr_t args) noexcept {
  auto* handler = reinterpret_cast<ICoreWebView2NavigationStartingEventHandler*>(self);
  return handler->impl->NavigationStarting(reinterpret_cast<ICoreWebView2*>(sender),
                                           reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
}

}  // namespace webview2::edge
