#pragma once

// A completion handler object with the COM layout the loader's entry point
// expects: a pointer to a table of QueryInterface, AddRef, Release, Invoke.
#include <windows.h>

#include <atomic>

namespace tarnwick_test {

struct FakeHandler {
  const void* const* table;
  std::atomic<int> invoked{0};
  std::atomic<long> last_result{0};

  static HRESULT STDMETHODCALLTYPE QueryInterface(FakeHandler*, const GUID*, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE AddRef(FakeHandler*) { return 1; }
  static ULONG STDMETHODCALLTYPE Release(FakeHandler*) { return 1; }
  static HRESULT STDMETHODCALLTYPE Invoke(FakeHandler* self, HRESULT result, void*) {
    self->last_result = result;
    self->invoked.fetch_add(1);
    return S_OK;
  }
  static inline const void* const kTable[] = {reinterpret_cast<const void*>(&QueryInterface),
                                              reinterpret_cast<const void*>(&AddRef),
                                              reinterpret_cast<const void*>(&Release),
                                              reinterpret_cast<const void*>(&Invoke)};
  FakeHandler() : table(kTable) {}
};

}  // namespace tarnwick_test
