/*
 * Subscribes a COM sink to the Network List Manager and runs the given callback when the reported
 * connectivity includes the internet. The constructor goes from manager to connection point to
 * Advise; a failure at any step leaves both pointers null and the watch silent. The destructor
 * ends the subscription and drops the references still held.
 */
#include "webview2/edge/network_watch.h"

#include <windows.h>

#include <netlistmgr.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <atomic>
#include <utility>

namespace webview2::edge {

using Microsoft::WRL::ComPtr;

// The manager holds the sink by reference counts of its own: the watch that
// goes clears the callback, and a late event reaches nothing.
struct NetworkWatch::Sink final : INetworkListManagerEvents {
  explicit Sink(std::function<void()> callback) : connected(std::move(callback)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, __uuidof(INetworkListManagerEvents))) {
      return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<INetworkListManagerEvents*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because refs is gone once the object deletes itself.
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY now) override {
    constexpr int kInternet = NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET;
    // Either family is enough: IPv4 internet alone passes, local-only connectivity masks to 0.
    if ((now & kInternet) != 0 && connected) {
      try {
        connected();
      } catch (...) {
        // The timer still brings the page back.
      }
    }
    return S_OK;
  }

  std::function<void()> connected;
  // Starts at 1 for the watch's own reference, which its destructor releases.
  std::atomic<ULONG> refs{1};
};

NetworkWatch::NetworkWatch(std::function<void()> connected) noexcept {
  ComPtr<INetworkListManager> manager;
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (FAILED(::CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&manager))) ||
      FAILED(manager.As(&container)) ||
      FAILED(container->FindConnectionPoint(__uuidof(INetworkListManagerEvents), point.GetAddressOf()))) {
    return;
  }
  try {
    sink_ = new Sink(std::move(connected));
  } catch (...) {
    return;
  }
  if (FAILED(point->Advise(sink_, &cookie_))) {
    sink_->Release();
    sink_ = nullptr;
    return;
  }
  // Detach passes the reference on without releasing it, so the destructor must.
  point_ = point.Detach();
}

NetworkWatch::~NetworkWatch() {
  // Emptied before Unadvise, so an event arriving during that call is dropped too.
  if (sink_ != nullptr) sink_->connected = nullptr;
  if (point_ != nullptr) {
    point_->Unadvise(cookie_);
    point_->Release();
  }
  if (sink_ != nullptr) sink_->Release();
}

}  // namespace webview2::edge
