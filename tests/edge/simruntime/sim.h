#pragma once

// A stand-in for the WebView2 runtime, for tests only: C++ classes on the
// runtime's interfaces from WebView2.h (objects.h), strict where the runtime
// is (apartment, thread, closed browsers, HRESULTs, timing), scripted by a
// JSON file and leaving a JSON trace. It shares nothing with the product.

#include <objbase.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "com_object.h"
#include "objects.h"

namespace sim {

// Posts work to the calling thread's message queue through a message-only
// window, so that it runs from inside that thread's message dispatching and
// never inside the call that caused it.
void Post(std::function<void()> task);
// The same after `milliseconds`, through a timer: like a completion that
// comes from the runtime's own processes, it is not waiting in the queue
// when the thread looks for the quit message.
void PostLater(unsigned milliseconds, std::function<void()> task);

std::string ToUtf8(const wchar_t* text);
std::wstring ToWide(const std::string& text);
HRESULT ParseHResult(const Json& value);

// A handler the host registered for one event, held until it is removed or
// the browser goes.
struct Registration {
  std::int64_t token;
  Microsoft::WRL::ComPtr<IUnknown> handler;
};

// One run of the simulated runtime: from one call of the entry point on. It
// lives until the process ends; its objects live as long as their counts say.
class Session {
 public:
  Session(Json script, std::wstring trace_path);

  void Trace(Json line);
  std::optional<Fault> TakeFault(const std::string& call);
  // A string handed to the host, allocated with CoTaskMemAlloc and watched
  // until the host releases it.
  wchar_t* NewString(const std::string& text);
  // A line for the browser window's event list.
  void Show(const std::string& line);

  const Json& script() const { return script_; }
  // The thread that started the session: the only one whose calls the
  // runtime's objects accept.
  DWORD thread() const { return thread_; }
  int NextObjectId() { return ++next_object_id_; }

  // The browser process of this session exits: its objects answer nothing
  // more and its area goes. The handlers it held are handed back, for the
  // caller to raise the exit with and then let go of.
  std::map<std::string, std::vector<Registration>> CloseBrowser();

  // Runtime state: the session's own references.
  Ref<Environment> environment;
  Ref<Controller> controller;
  Ref<Core> core;
  Ref<Settings> settings;
  // The controller options the environments of this session made and the
  // host still holds: the only ones a controller is created with.
  std::vector<ControllerOptions*> controller_options;
  HWND browser_window = nullptr;
  std::string current_url;
  // The text of the last NavigateToString.
  std::string last_html;
  std::int64_t next_navigation_id = 1;
  std::int64_t next_token = 1;
  std::vector<std::string> document_scripts;
  std::map<std::string, std::vector<Registration>> handlers;  // by event name
  std::deque<std::string> recent;
  int events_raised = 0;
  // The browser process of this session has exited.
  bool browser_exited = false;
  // Every notification the pages raised, in order (notifications.cpp).
  std::vector<Ref<Notification>> notifications;

  // Names the run this session belongs to: the sessions of one process that
  // trace into the same file.
  std::string trace_key() const { return ToUtf8(trace_path_.c_str()); }

 private:
  Json script_;
  DWORD thread_ = GetCurrentThreadId();
  std::wstring trace_path_;
  FILE* trace_ = nullptr;
  std::mutex trace_mutex_;
  int seq_ = 0;
  int next_object_id_ = 0;
  std::vector<Fault> faults_;
};

// Calls every handler registered for `event`, in the order of registration,
// with `sender` and `args`; a line for each return.
template <typename Handler, typename Sender, typename Args>
void RaiseTo(Session& session, const std::vector<Registration>& registered, const char* event, Sender* sender,
             Args* args) {
  for (const Registration& registration : registered) {
    HRESULT hr = static_cast<Handler*>(registration.handler.Get())->Invoke(sender, args);
    session.Trace({{"type", "invoked"}, {"handler", event}, {"result", HexWord(static_cast<std::uint32_t>(hr))}});
  }
}
template <typename Handler, typename Sender, typename Args>
void Raise(Session& session, const char* event, Sender* sender, Args* args) {
  // A copy: a handler may register or remove another while it runs.
  const std::vector<Registration> registered = session.handlers[event];
  RaiseTo<Handler>(session, registered, event, sender, args);
}

// The page's life (flow.cpp).
// `background`: the colour the options gave, which the controller starts with.
void CreateController(Ref<Environment> environment, HWND parent,
                      Microsoft::WRL::ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler,
                      std::optional<COREWEBVIEW2_COLOR> background = std::nullopt);
// `redirected`: the first hop already is a redirect's (later hops, from the
// script's "redirects", always are).
// `own_string`: NavigateToString's navigation, committed as the blank page.
void StartNavigation(Session& session, const std::string& uri, bool user_initiated, bool redirected = false,
                     bool own_string = false);
void RaisePageEvent(Session& session, const Json& event);
// The runtime's zoom range, 25% to 500%: a factor outside it is brought into it.
double ClampZoom(double factor);
// ZoomFactorChanged with the controller's zoom of now, and what came of it.
void RaiseZoomFactorChanged(Session& session);
HWND CreateBrowserWindow(Session& session, HWND parent);
void RefreshBrowserWindow(Session& session);

// Common shapes of method bodies (objects.cpp).
HRESULT GetString(ObjectState& self, const char* method, const std::string& value, LPWSTR* out);
template <typename T>
HRESULT GetValue(ObjectState& self, const char* method, T value, T* out) {
  Call call(self, method);
  if (call.Refused()) return call.Refusal();
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *out = value;
  call.Line()["value"] = value;
  return call.Return(S_OK);
}
template <typename T>
HRESULT PutValue(ObjectState& self, const char* method, T value, T* field) {
  Call call(self, method);
  if (call.Refused()) return call.Refusal();
  call.Line()["value"] = value;
  *field = value;
  return call.Return(S_OK);
}

// Strings the host has not released yet (malloc spy, session.cpp).
void WatchStrings();
bool StringWatchActive();
long LiveStrings();
void WatchString(void* block, Session* session, const std::string& text);

}  // namespace sim
