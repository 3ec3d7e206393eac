/*
 * Carries the outcome of asynchronous environment creation from the runtime to a C++
 * implementation. This callback comes before the controller's, because a controller is created
 * through the environment delivered here.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2Environment;

// Names the callback interface in QueryInterface, so it must match the runtime's ID digit for
// digit.
inline constexpr Iid IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler: The runtime hands over the
// environment, or the HRESULT of its failure (then the environment is null).
class ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl {
 public:
  // Being noexcept, it ends the process if an exception escapes, and none unwinds into the
  // runtime's frames. Check errorCode before using the environment.
  virtual std::uintptr_t EnvironmentCompleted(std::uintptr_t errorCode,
                                              ICoreWebView2Environment* environment) noexcept = 0;

 protected:
  ~ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl() = default;
};

using ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl, std::uintptr_t,
            ICoreWebView2Environment*,
            &ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl::EnvironmentCompleted,
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;

std::unique_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>
newICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl& impl);

}  // namespace webview2::edge
