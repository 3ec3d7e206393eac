#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventHandler.h"

namespace webview2::edge {

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const _ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl& AcceleratorKeyPressedEventTable() noexcept {
  static const _ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl table{
      NewComProc(&_ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2AcceleratorKeyPressedEventHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>
newICoreWebView2AcceleratorKeyPressedEventHandler(_ICoreWebView2AcceleratorKeyPressedEventHandlerImpl& impl) {
  return std::unique_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      new ICoreWebView2AcceleratorKeyPressedEventHandler{&AcceleratorKeyPressedEventTable(), &impl});
}

std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2AcceleratorKeyPressedEventHandler, riid, out);
}

std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownAddRef(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerIUnknownRelease(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2AcceleratorKeyPressedEventHandlerInvoke(std::uintptr_t self,
                                                                     std::uintptr_t sender,
                                                                     std::uintptr_t args) noexcept {
  auto* handler = reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventHandler*>(self);
  return handler->impl->AcceleratorKeyPressed(
      reinterpret_cast<ICoreWebView2Controller*>(sender),
      reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
}

}  // namespace webview2::edge
