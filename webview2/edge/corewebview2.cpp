#include "webview2/edge/corewebview2.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<ICoreWebViewSettings*> ICoreWebView2::GetSettings() const {
  return typed::Get<ICoreWebViewSettings*>(vtbl->GetSettings, Self(this));
}

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl&
CreateCoreWebView2EnvironmentCompletedTable() noexcept {
  static const iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl table{
      NewComProc(&_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>
newICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(
    iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl& impl) {
  return std::unique_ptr<iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      new iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler{
          &CreateCoreWebView2EnvironmentCompletedTable(), &impl});
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                        riid, out);
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownAddRef(
    std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownRelease(
    std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerInvoke(
    std::uintptr_t self, std::uintptr_t errorCode, std::uintptr_t environment) noexcept {
  auto* handler = reinterpret_cast<iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(self);
  return handler->impl->EnvironmentCompleted(errorCode,
                                             reinterpret_cast<ICoreWebView2Environment*>(environment));
}

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const iCoreWebView2WebMessageReceivedEventHandlerVtbl& WebMessageReceivedEventTable() noexcept {
  static const iCoreWebView2WebMessageReceivedEventHandlerVtbl table{
      NewComProc(&_ICoreWebView2WebMessageReceivedEventHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2WebMessageReceivedEventHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2WebMessageReceivedEventHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2WebMessageReceivedEventHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<iCoreWebView2WebMessageReceivedEventHandler> newICoreWebView2WebMessageReceivedEventHandler(
    iCoreWebView2WebMessageReceivedEventHandlerImpl& impl) {
  return std::unique_ptr<iCoreWebView2WebMessageReceivedEventHandler>(
      new iCoreWebView2WebMessageReceivedEventHandler{&WebMessageReceivedEventTable(), &impl});
}

std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2WebMessageReceivedEventHandler, riid, out);
}

std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerIUnknownAddRef(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerIUnknownRelease(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerInvoke(std::uintptr_t self, std::uintptr_t sender,
                                                                  std::uintptr_t args) noexcept {
  auto* handler = reinterpret_cast<iCoreWebView2WebMessageReceivedEventHandler*>(self);
  return handler->impl->MessageReceived(reinterpret_cast<ICoreWebView2*>(sender),
                                        reinterpret_cast<iCoreWebView2WebMessageReceivedEventArgs*>(args));
}

namespace {
// Shared by every object of the kind; built on first use, so it is filled
// before the first object of the kind exists, whatever the order in which
// the program's initialisers run.
const iCoreWebView2PermissionRequestedEventHandlerVtbl& PermissionRequestedEventTable() noexcept {
  static const iCoreWebView2PermissionRequestedEventHandlerVtbl table{
      NewComProc(&_ICoreWebView2PermissionRequestedEventHandlerIUnknownQueryInterface),
      NewComProc(&_ICoreWebView2PermissionRequestedEventHandlerIUnknownAddRef),
      NewComProc(&_ICoreWebView2PermissionRequestedEventHandlerIUnknownRelease),
      NewComProc(&_ICoreWebView2PermissionRequestedEventHandlerInvoke),
  };
  return table;
}
}  // namespace

std::unique_ptr<iCoreWebView2PermissionRequestedEventHandler> newICoreWebView2PermissionRequestedEventHandler(
    iCoreWebView2PermissionRequestedEventHandlerImpl& impl) {
  return std::unique_ptr<iCoreWebView2PermissionRequestedEventHandler>(
      new iCoreWebView2PermissionRequestedEventHandler{&PermissionRequestedEventTable(), &impl});
}

std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept {
  return handler_detail::QueryInterface(self, IID_ICoreWebView2PermissionRequestedEventHandler, riid, out);
}

std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerIUnknownAddRef(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerIUnknownRelease(std::uintptr_t) noexcept {
  return 1;
}

std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerInvoke(std::uintptr_t self, std::uintptr_t sender,
                                                                   std::uintptr_t args) noexcept {
  auto* handler = reinterpret_cast<iCoreWebView2PermissionRequestedEventHandler*>(self);
  return handler->impl->PermissionRequested(
      reinterpret_cast<ICoreWebView2*>(sender),
      reinterpret_cast<iCoreWebView2PermissionRequestedEventArgs*>(args));
}

}  // namespace webview2::edge
