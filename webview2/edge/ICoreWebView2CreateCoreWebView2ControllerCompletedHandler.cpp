#include "webview2/edge/ICoreWebView2CreateCoreWebView2ControllerCompletedHandler.h"

namespace webview2::edge {

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl&
CreateCoreWebView2ControllerCompletedTable() noexcept {
  static const _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl table{
      NewComProc(&_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<iCoreWebView2CreateCoreWebView2ControllerCompletedHandler>
newICoreWebView2CreateCoreWebView2ControllerCompletedHandler(
    _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl& impl) {
  return std::unique_ptr<iCoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      new iCoreWebView2CreateCoreWebView2ControllerCompletedHandler{
          &CreateCoreWebView2ControllerCompletedTable(), &impl});
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                        riid, out);
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownAddRef(
    std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerIUnknownRelease(
    std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerInvoke(
    std::uintptr_t self, std::uintptr_t errorCode, std::uintptr_t controller) noexcept {
  auto* handler = reinterpret_cast<iCoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(self);
  return handler->impl->CreateCoreWebView2ControllerCompleted(
      errorCode, reinterpret_cast<ICoreWebView2Controller*>(controller));
}

}  // namespace webview2::edge
