#include "tests/edge/fake_network_list.h"

#include <ocidl.h>
#include <olectl.h>

#include <atomic>

namespace chromium_test {

// One object answers the manager, its connection point container and its one
// connection point (the connectivity events), as a real manager may, and is
// its own class object: every creation in the process gets it.
struct FakeNetworkList::Manager final : INetworkListManager,
                                        IConnectionPointContainer,
                                        IConnectionPoint,
                                        IClassFactory {
  explicit Manager(FakeNetworkList* owner) : owner(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_INetworkListManager)) {
      *out = static_cast<INetworkListManager*>(this);
    } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
      *out = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(iid, IID_IConnectionPoint)) {
      *out = static_cast<IConnectionPoint*>(this);
    } else if (IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch and the manager's questions: nothing the watch asks.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetNetworks(NLM_ENUM_NETWORK, IEnumNetworks**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNetwork(GUID, INetwork**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNetworkConnections(IEnumNetworkConnections**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNetworkConnection(GUID, INetworkConnection**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsConnectedToInternet(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsConnected(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetConnectivity(NLM_CONNECTIVITY*) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (!IsEqualIID(iid, IID_INetworkListManagerEvents)) return CONNECT_E_NOCONNECTION;
    AddRef();
    *point = this;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (iid == nullptr) return E_POINTER;
    *iid = IID_INetworkListManagerEvents;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override {
    if (out == nullptr) return E_POINTER;
    AddRef();
    *out = this;
    return S_OK;
  }
  // As a connection point does: the sink asked for its events' interface,
  // that reference held until Unadvise.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    INetworkListManagerEvents* events = nullptr;
    if (FAILED(sink->QueryInterface(IID_INetworkListManagerEvents, reinterpret_cast<void**>(&events)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = static_cast<DWORD>(owner->sinks_.size() + 1);
    owner->sinks_.push_back({events, *cookie, true});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    for (Sink& sink : owner->sinks_) {
      if (sink.cookie == cookie && sink.advised) {
        sink.advised = false;
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return outer != nullptr ? CLASS_E_NOAGGREGATION : QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  FakeNetworkList* owner;
  std::atomic<ULONG> refs{1};
};

FakeNetworkList::FakeNetworkList(bool for_this_process)
    : com_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))), manager_(new Manager(this)) {
  if (for_this_process && FAILED(::CoRegisterClassObject(CLSID_NetworkListManager, ClassObject(), CLSCTX_INPROC_SERVER,
                                                         REGCLS_MULTIPLEUSE, &cookie_))) {
    cookie_ = 0;
  }
}

IClassFactory* FakeNetworkList::ClassObject() const {
  return static_cast<IClassFactory*>(manager_);
}

FakeNetworkList::~FakeNetworkList() {
  if (cookie_ != 0) ::CoRevokeClassObject(cookie_);
  manager_->Release();
  for (Sink& sink : sinks_) sink.events->Release();
  if (com_) ::CoUninitialize();
}

std::size_t FakeNetworkList::Advised() const {
  std::size_t advised = 0;
  for (const Sink& sink : sinks_) advised += sink.advised ? 1 : 0;
  return advised;
}

void FakeNetworkList::Raise(NLM_CONNECTIVITY now, bool late) {
  // A copy: a sink's event may advise or unadvise.
  const std::vector<Sink> sinks = sinks_;
  for (const Sink& sink : sinks) {
    if (sink.advised || late) sink.events->ConnectivityChanged(now);
  }
}

}  // namespace chromium_test
