#pragma once

// Drives the simulated runtime directly through WebView2.h's interfaces, with
// handler objects of the test's own (nothing of the product's): loads the
// simulator, runs its entry point, pumps this thread's messages and reads
// back the simulator's trace.

#include <windows.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// mingw-w64's __uuidof needs a specialisation per interface; the header's own
// IID_ for the ones these tests ask for through ComPtr::As.
#if defined(__MINGW32__)
template <>
inline const GUID& __mingw_uuidof<ICoreWebView2Controller2>() {
  return IID_ICoreWebView2Controller2;
}
#endif

namespace edge_test {

using Json = nlohmann::json;
using Microsoft::WRL::ComPtr;

// A handler object for one of the runtime's handler interfaces: answers
// IUnknown and its own id, counts its references, and runs `invoke`.
template <typename Interface, const IID& kId, typename First, typename Second>
class Handler final : public Interface {
 public:
  using Body = std::function<HRESULT(First, Second)>;
  static ComPtr<Interface> Make(Body invoke) {
    ComPtr<Interface> made;
    // A fresh object starts at one: adopted, not added to.
    *made.GetAddressOf() = new Handler(std::move(invoke));
    return made;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kId)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override { return invoke_(first, second); }

 private:
  explicit Handler(Body invoke) : invoke_(std::move(invoke)) {}
  Body invoke_;
  std::atomic<ULONG> refs_{1};
};

// A handler's count, as the count AddRef then Release reports.
inline ULONG RefsOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Which handler ran, and where.
struct Delivery {
  std::string event;
  bool inside_dispatch = false;
  DWORD thread = 0;
};

// Dispatches this thread's messages until none is left; counts the depth so
// that a handler can tell it runs from inside dispatching.
void Pump();
bool InsideDispatch();

// The simulator's exports.
using EntryPoint = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using InstalledEntryPoint = HRESULT(STDAPICALLTYPE*)(std::uintptr_t, std::uintptr_t, PCWSTR,
                                                     ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
EntryPoint SimEntry();
InstalledEntryPoint SimInstalledEntry();
HRESULT SimCanUnloadNow();
long SimLiveStrings();

// One session of the simulated runtime with a host window of its own. Every
// event it raises is recorded; the hooks run while its arguments are valid.
class SimSession {
 public:
  explicit SimSession(const Json& script = Json::object());
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  // Calls the entry point with the environment-completed handler; returns its result.
  HRESULT Start();
  // Start, environment, controller in the host window, core browser, and every
  // event handler registered. False (with a test failure) when a step fails.
  bool Open();
  // Navigates and pumps until the simulator is idle.
  void Navigate(const std::string& uri);

  std::vector<Json> Trace() const;
  // The trace lines whose fields include all of `fields`.
  std::vector<Json> Find(const Json& fields) const;
  std::size_t Count(const std::string& event) const;

  std::vector<Delivery> deliveries;
  HRESULT environment_error = S_OK;
  HRESULT controller_error = S_OK;
  HWND window = nullptr;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> core;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> env_completed;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controller_completed;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_received;

  std::function<void(ICoreWebView2NavigationStartingEventArgs*)> on_navigation_starting;
  std::function<void(ICoreWebView2WebMessageReceivedEventArgs*)> on_message;
  std::function<void(ICoreWebView2ProcessFailedEventArgs*)> on_process_failed;

 private:
  void Record(const char* event);
  std::wstring script_path_;
  std::wstring trace_path_;
};

HWND BrowserWindow(HWND host);
std::string WindowText(HWND window);

}  // namespace edge_test
