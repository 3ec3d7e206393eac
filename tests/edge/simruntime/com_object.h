#pragma once

// What every object of the simulator is made of: the runtime's interfaces
// from WebView2.h, a reference count that really counts, a QueryInterface
// that answers exactly the interfaces the object implements, and the guard
// every host call passes through (thread, closed browser, injected fault,
// trace line, stray last-error).

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

// mingw-w64's __uuidof reads a specialisation per interface; MIDL's header
// only gives MSVC's __declspec(uuid). Each returns the header's own IID_.
#if defined(__MINGW32__)
#define SIM_UUIDOF(type)                      \
  template <>                                 \
  inline const GUID& __mingw_uuidof<type>() { \
    return IID_##type;                        \
  }
SIM_UUIDOF(ICoreWebView2)
SIM_UUIDOF(ICoreWebView2_2)
SIM_UUIDOF(ICoreWebView2_3)
SIM_UUIDOF(ICoreWebView2_4)
SIM_UUIDOF(ICoreWebView2_5)
SIM_UUIDOF(ICoreWebView2_6)
SIM_UUIDOF(ICoreWebView2_7)
SIM_UUIDOF(ICoreWebView2_8)
SIM_UUIDOF(ICoreWebView2_9)
SIM_UUIDOF(ICoreWebView2_10)
SIM_UUIDOF(ICoreWebView2_11)
SIM_UUIDOF(ICoreWebView2_12)
SIM_UUIDOF(ICoreWebView2_13)
SIM_UUIDOF(ICoreWebView2_14)
SIM_UUIDOF(ICoreWebView2_15)
SIM_UUIDOF(ICoreWebView2_16)
SIM_UUIDOF(ICoreWebView2_17)
SIM_UUIDOF(ICoreWebView2_18)
SIM_UUIDOF(ICoreWebView2_19)
SIM_UUIDOF(ICoreWebView2_20)
SIM_UUIDOF(ICoreWebView2_21)
SIM_UUIDOF(ICoreWebView2_22)
SIM_UUIDOF(ICoreWebView2_23)
SIM_UUIDOF(ICoreWebView2_24)
SIM_UUIDOF(ICoreWebView2Notification)
SIM_UUIDOF(ICoreWebView2NotificationReceivedEventArgs)
SIM_UUIDOF(ICoreWebView2ContextMenuRequestedEventArgs)
SIM_UUIDOF(ICoreWebView2ContextMenuItemCollection)
SIM_UUIDOF(ICoreWebView2ContextMenuItem)
SIM_UUIDOF(ICoreWebView2Environment)
SIM_UUIDOF(ICoreWebView2Environment2)
SIM_UUIDOF(ICoreWebView2Environment3)
SIM_UUIDOF(ICoreWebView2Environment4)
SIM_UUIDOF(ICoreWebView2Environment5)
SIM_UUIDOF(ICoreWebView2Environment6)
SIM_UUIDOF(ICoreWebView2Environment7)
SIM_UUIDOF(ICoreWebView2Environment8)
SIM_UUIDOF(ICoreWebView2Environment9)
SIM_UUIDOF(ICoreWebView2Environment10)
SIM_UUIDOF(ICoreWebView2ControllerOptions)
SIM_UUIDOF(ICoreWebView2ControllerOptions2)
SIM_UUIDOF(ICoreWebView2ControllerOptions3)
SIM_UUIDOF(ICoreWebView2Controller)
SIM_UUIDOF(ICoreWebView2Controller2)
SIM_UUIDOF(ICoreWebView2Settings)
SIM_UUIDOF(ICoreWebView2Settings2)
SIM_UUIDOF(ICoreWebView2Settings3)
SIM_UUIDOF(ICoreWebView2Settings4)
SIM_UUIDOF(ICoreWebView2Settings5)
SIM_UUIDOF(ICoreWebView2Settings6)
SIM_UUIDOF(ICoreWebView2NavigationStartingEventArgs)
SIM_UUIDOF(ICoreWebView2NavigationCompletedEventArgs)
SIM_UUIDOF(ICoreWebView2ContentLoadingEventArgs)
SIM_UUIDOF(ICoreWebView2NewWindowRequestedEventArgs)
SIM_UUIDOF(ICoreWebView2WebMessageReceivedEventArgs)
SIM_UUIDOF(ICoreWebView2PermissionRequestedEventArgs)
SIM_UUIDOF(ICoreWebView2PermissionRequestedEventArgs2)
SIM_UUIDOF(ICoreWebView2PermissionRequestedEventArgs3)
SIM_UUIDOF(ICoreWebView2WebResourceRequestedEventArgs)
SIM_UUIDOF(ICoreWebView2WebResourceRequest)
SIM_UUIDOF(ICoreWebView2ProcessFailedEventArgs)
SIM_UUIDOF(ICoreWebView2ServerCertificateErrorDetectedEventArgs)
SIM_UUIDOF(ICoreWebView2AcceleratorKeyPressedEventArgs)
SIM_UUIDOF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
SIM_UUIDOF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
SIM_UUIDOF(ICoreWebView2ExecuteScriptCompletedHandler)
SIM_UUIDOF(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
#undef SIM_UUIDOF
#endif

namespace sim {

using Json = nlohmann::json;
class Session;

// What the runtime answers on a closed controller and its browser:
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
inline constexpr HRESULT kClosedResult = static_cast<HRESULT>(0x8007139F);

// What a call leaves in the thread's last-error value when no fault sets
// one: ERROR_ALREADY_EXISTS, a typical leftover of the runtime's own work.
inline constexpr DWORD kStrayLastError = 183;

// A failure a script injects into one method: the HRESULT returned, the
// thread's last-error value left behind, and whether the out-value is still
// written.
struct Fault {
  std::string call;  // "Interface.method", e.g. "ICoreWebView2NavigationStartingEventArgs.get_Uri"
  std::optional<HRESULT> hresult;
  DWORD last_error = 0;
  bool write = true;
  int skip = 0;    // matching calls let through first
  int times = -1;  // -1: every call
};

std::string HexWord(std::uint64_t value);
std::string GuidText(const GUID& id);

// The part of every object that is not an interface: who it is in the trace,
// its session, its count, and whether its browser process has gone.
class ObjectState {
 public:
  ObjectState(Session& session, const char* iface);
  virtual ~ObjectState() = default;
  ObjectState(const ObjectState&) = delete;
  ObjectState& operator=(const ObjectState&) = delete;

  Session& session() const { return session_; }
  const char* iface() const { return iface_; }
  int id() const { return id_; }
  long refs() const { return refs_.load(); }
  // The browser process behind the object has exited: every call but
  // AddRef and Release fails.
  bool closed = false;

  // The simulator's own references: not host calls, so not traced.
  void Retain() { ++refs_; }
  void Drop() {
    if (--refs_ == 0) delete this;
  }

 protected:
  ULONG TracedAddRef();
  ULONG TracedRelease();
  // A method of the real interface that the simulator does not implement.
  HRESULT NotImplemented(const char* method);

 private:
  Session& session_;
  const char* iface_;
  int id_;
  std::atomic<long> refs_{1};
};

// One host call into a method: refuses it when it comes from another thread
// than the session's or reaches a closed object (a line of its own, nothing
// done), traces it, and applies an injected fault on the way out. The
// thread's last-error value is kStrayLastError afterwards, or the fault's.
class Call {
 public:
  Call(ObjectState& self, const char* method);
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  bool Refused() const { return refusal_ != S_OK; }
  HRESULT Refusal() const { return refusal_; }
  // Whether the out-value is to be written.
  bool Writes() const { return !fault_ || fault_->write; }
  // Whether an injected fault makes the call fail: a method whose refusal
  // leaves nothing behind (a registration) then does nothing.
  bool Fails() const { return fault_ && fault_->hresult && FAILED(*fault_->hresult); }
  Json& Line() { return line_; }
  HRESULT Return(HRESULT hr);

 private:
  ObjectState& self_;
  HRESULT refusal_ = S_OK;
  std::optional<Fault> fault_;
  Json line_;
};

// Opens a method body: `call` traces it; a refused call returns at once.
#define SIM_CALL(method)           \
  ::sim::Call call(*this, method); \
  if (call.Refused()) return call.Refusal()

// Answers for `Top` and every interface of its chain (`Chain`, IUnknown
// implied); anything else is E_NOINTERFACE with the out-pointer null.
template <typename Top, typename... Chain>
class Object : public Top, public ObjectState {
 public:
  Object(Session& session, const char* iface) : ObjectState(session, iface) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) {
      SIM_CALL("QueryInterface");
      return call.Return(E_POINTER);
    }
    *out = nullptr;
    SIM_CALL("QueryInterface");
    call.Line()["iid"] = GuidText(riid);
    const bool known = IsEqualIID(riid, IID_IUnknown) || (IsEqualIID(riid, __uuidof(Chain)) || ...);
    if (!known || !Answers(riid)) return call.Return(E_NOINTERFACE);
    Retain();
    call.Line()["refs"] = refs();
    *out = static_cast<Top*>(this);
    return call.Return(S_OK);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TracedAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TracedRelease(); }

  Top* Interface() { return this; }

 protected:
  // An interface of the chain that this object refuses all the same (an
  // older runtime's controller and Controller2).
  virtual bool Answers(REFIID) const { return true; }
};

// The simulator's own reference on one of its objects.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Adopts the reference a new object starts with.
  static Ref Adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->Retain();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) object_->Drop();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

template <typename T, typename... A>
Ref<T> Make(Session& session, A&&... args) {
  return Ref<T>::Adopt(new T(session, std::forward<A>(args)...));
}

}  // namespace sim
