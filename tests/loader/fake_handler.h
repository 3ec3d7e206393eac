#pragma once

// A completion handler for the loader's entry point, as the embedding passes
// one: it records whether and how the environment was delivered.
#include <windows.h>

#include <WebView2.h>

#include <atomic>

namespace tarnwick_test {

class FakeHandler final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  std::atomic<int> invoked{0};
  std::atomic<long> last_result{0};

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack, for longer than any caller holds it.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment*) override {
    last_result = result;
    invoked.fetch_add(1);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs{1};
};

}  // namespace tarnwick_test
