#pragma once

// The objects through which the runtime calls us back: one template over the
// runtime's handler interfaces, made from any callable with Invoke's
// parameters. Reference counts are real, so an object lives exactly as long
// as somebody (the runtime, or the registration that keeps it) holds it.

#include <atomic>
#include <new>
#include <utility>

#include "webview2/edge/hresult.h"
#include "webview2/base/log.h"
#include "webview2/host/runtime_callback.h"

namespace webview2::edge {

namespace handler_detail {

template <typename Method>
struct InvokeOf;

template <typename Interface, typename First, typename Second>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(First, Second)> {
  using FirstArg = First;
  using SecondArg = Second;
};

// What the runtime is told when a callback failed in a way C++ reports by
// throwing (an allocation, a predicate of the embedder's): one log line, and
// the process goes on. Called from inside a catch block, for the exception
// being handled: each handler kind then carries one catch, not one per kind
// of exception.
HRESULT Unexpected() noexcept;

}  // namespace handler_detail

template <typename Interface, typename Callable>
class Handler final : public Interface {
  using Args = handler_detail::InvokeOf<decltype(&Interface::Invoke)>;

 public:
  // `iid`: the interface's id, the header's IID_ constant. Given rather than
  // looked up, so a new handler interface needs no declaration of ours.
  Handler(const IID& iid, Callable callable) : iid_(iid), callable_(std::move(callable)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) noexcept override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // No exception leaves for the runtime: it is C code as far as we know.
  HRESULT STDMETHODCALLTYPE Invoke(typename Args::FirstArg first, typename Args::SecondArg second) noexcept override {
    const RuntimeCallbackScope inside_the_runtime;
    try {
      return callable_(first, second);
    } catch (...) {
      return handler_detail::Unexpected();
    }
  }

 private:
  ~Handler() = default;

  const IID iid_;
  Callable callable_;
  std::atomic<ULONG> refs_{1};
};

// A new handler object (its one reference in the result) answering to `iid`;
// empty when memory is short.
template <typename Interface, typename Callable>
ComPtr<Interface> MakeHandler(const IID& iid, Callable callable) {
  ComPtr<Interface> made;
  // The new object's own reference goes into the pointer as it is: mingw-w64's
  // ComPtr::Attach adds a reference (Microsoft's does not), which would keep
  // every handler alive for good.
  *made.ReleaseAndGetAddressOf() = new (std::nothrow) Handler<Interface, Callable>(iid, std::move(callable));
  return made;
}

}  // namespace webview2::edge
