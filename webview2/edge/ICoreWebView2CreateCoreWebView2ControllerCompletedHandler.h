/*
 * Carries the outcome of asynchronous controller creation from the runtime to a C++
 * implementation. The Handler alias binds the virtual method and the interface ID into a COM
 * object, which the factory creates.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2Controller;

inline constexpr Iid IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler: The runtime hands over the controller,
// or the HRESULT of its failure (then the controller is null).
class ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl {
 public:
  // The errorCode is an HRESULT in a full word, so judge its low 32 bits as signed: 0x80004005 is
  // a failure, yet positive as a 64-bit number. By COM's rules, an implementation that keeps the
  // controller after returning must add a reference.
  virtual std::uintptr_t CreateCoreWebView2ControllerCompleted(
      std::uintptr_t errorCode, ICoreWebView2Controller* controller) noexcept = 0;

 protected:
  ~ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl() = default;
};

using ICoreWebView2CreateCoreWebView2ControllerCompletedHandler =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl, std::uintptr_t,
            ICoreWebView2Controller*,
            &ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl::
                CreateCoreWebView2ControllerCompleted,
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;

std::unique_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>
newICoreWebView2CreateCoreWebView2ControllerCompletedHandler(
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl& impl);

}  // namespace webview2::edge
