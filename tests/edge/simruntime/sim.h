#pragma once

// A stand-in for the WebView2 runtime, for tests only. Its objects have the
// runtime's published slot order, written here from the published interfaces
// and independently of the product's tables, so a slot that is wrong on
// either side shows up in a test instead of agreeing with itself.

#include <objbase.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Json = nlohmann::json;
using Word = std::uintptr_t;

class Session;

// Every object of the simulator starts with its slot table.
struct ObjectBase {
  const void* const* vtbl = nullptr;
  const char* iface = "";
  int id = 0;
  long refs = 1;
  Session* session = nullptr;
  // The browser process behind the object has exited: every call but AddRef
  // and Release fails.
  bool closed = false;
};

// What the runtime answers on a closed controller and its browser:
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
inline constexpr HRESULT kClosedResult = static_cast<HRESULT>(0x8007139F);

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

// What a slot call leaves in the thread's last-error value when no fault sets
// one: ERROR_ALREADY_EXISTS, a typical leftover of the runtime's own work.
inline constexpr DWORD kStrayLastError = 183;

// One call into a slot of the simulator: traces it and applies an injected
// fault on the way out. The thread's last-error value is kStrayLastError
// afterwards, or the fault's value when a fault applies.
class SlotCall {
 public:
  SlotCall(ObjectBase* self, const char* method, int slot);
  SlotCall(const SlotCall&) = delete;
  SlotCall& operator=(const SlotCall&) = delete;

  // Whether the out-value is to be written.
  bool Writes() const { return !fault_ || fault_->write; }
  Json& Line() { return line_; }
  HRESULT Return(HRESULT hr);

 private:
  ObjectBase* self_;
  std::optional<Fault> fault_;
  Json line_;
};

// Posts work to the calling thread's message queue through a message-only
// window, so that it runs from inside that thread's message dispatching and
// never inside the call that caused it.
void Post(std::function<void()> task);
// The same after `milliseconds`, through a timer: like a completion that
// comes from the runtime's own processes, it is not waiting in the queue
// when the thread looks for the quit message.
void PostLater(unsigned milliseconds, std::function<void()> task);

// Calls slot 3 (Invoke) of a handler object that the host gave us.
HRESULT InvokeHandler(void* handler, Word first, Word second);
void AddRefHandler(void* handler);

std::string ToUtf8(const wchar_t* text);
std::wstring ToWide(const std::string& text);
std::string HexWord(std::uint64_t value);
HRESULT ParseHResult(const Json& value);

struct Environment;
struct Controller;
struct Core;
struct Settings;

// One run of the simulated runtime: from one call of the entry point on. It
// lives until the process ends, as do its objects.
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
  template <typename T>
  T* Make(const char* iface) {
    auto object = std::make_unique<T>();
    object->iface = iface;
    object->id = ++next_object_id_;
    object->session = this;
    T* raw = object.get();
    objects_.push_back(std::unique_ptr<void, void (*)(void*)>(
        object.release(), [](void* p) { delete static_cast<T*>(p); }));
    return raw;
  }

  // Runtime state.
  Environment* environment = nullptr;
  Controller* controller = nullptr;
  Core* core = nullptr;
  Settings* settings = nullptr;
  HWND browser_window = nullptr;
  std::string current_url;
  std::int64_t next_navigation_id = 1;
  std::int64_t next_token = 1;
  std::vector<std::string> document_scripts;
  std::map<std::string, std::vector<void*>> handlers;  // by event name
  std::deque<std::string> recent;
  int events_raised = 0;
  // The browser process of this session has exited.
  bool browser_exited = false;

  // Names the run this session belongs to: the sessions of one process that
  // trace into the same file.
  std::string trace_key() const { return ToUtf8(trace_path_.c_str()); }

 private:
  Json script_;
  DWORD thread_ = GetCurrentThreadId();
  std::wstring trace_path_;
  FILE* trace_ = nullptr;
  int seq_ = 0;
  int next_object_id_ = 0;
  std::vector<Fault> faults_;
  std::vector<std::unique_ptr<void, void (*)(void*)>> objects_;
};

// Objects and their state.
struct Environment : ObjectBase {};
struct Controller : ObjectBase {
  HWND parent = nullptr;
  RECT bounds{};
  Word visible = 1;
  std::uint32_t background = 0xFFFFFFFF;
};
struct Core : ObjectBase {};
struct Settings : ObjectBase {
  Word dev_tools = 1;
  Word context_menus = 1;
};
struct NavigationStartingArgs : ObjectBase {
  std::string uri;
  Word user_initiated = 0;
  Word redirected = 0;
  Word cancel = 0;
  std::uint64_t navigation_id = 0;
};
struct NavigationCompletedArgs : ObjectBase {
  Word success = 1;
  std::uint64_t navigation_id = 0;
};
struct NewWindowArgs : ObjectBase {
  std::string uri;
  Word handled = 0;
  Word user_initiated = 1;
};
struct WebMessageArgs : ObjectBase {
  std::string source;
  std::string json;
  std::optional<std::string> text;  // set when the message is a string
};
struct PermissionArgs : ObjectBase {
  std::string uri;
  std::uint32_t kind = 0;
  Word user_initiated = 1;
  std::uint32_t state = 0;
};
struct Request : ObjectBase {
  std::string uri;
  std::string method = "GET";
};
struct ResourceArgs : ObjectBase {
  Request* request = nullptr;
};
// The runtime's physical key status: two counts and four 32-bit truth values.
struct KeyStatus {
  std::uint32_t repeat_count, scan_code;
  std::int32_t is_extended_key, is_menu_key_down, was_key_down, is_key_released;
};
static_assert(sizeof(KeyStatus) == 24);
struct ProcessFailedArgs : ObjectBase {
  std::uint32_t kind = 0;
};
struct KeyArgs : ObjectBase {
  std::uint32_t kind = 0;
  std::uint32_t virtual_key = 0;
  std::int32_t lparam = 0;
  KeyStatus status{};
  Word handled = 0;
};

// Slot tables (objects.cpp).
const void* const* EnvironmentTable();
const void* const* ControllerTable();
const void* const* CoreTable();
const void* const* SettingsTable();
const void* const* NavigationStartingArgsTable();
const void* const* NavigationCompletedArgsTable();
const void* const* NewWindowArgsTable();
const void* const* WebMessageArgsTable();
const void* const* PermissionArgsTable();
const void* const* ResourceArgsTable();
const void* const* RequestTable();
const void* const* KeyArgsTable();
const void* const* ProcessFailedArgsTable();

// The page's life (flow.cpp).
void CreateController(Environment* environment, HWND parent, void* handler);
void StartNavigation(Session& session, const std::string& uri, bool user_initiated);
void RaisePageEvent(Session& session, const Json& event);
HWND CreateBrowserWindow(Session& session, HWND parent);
void RefreshBrowserWindow(Session& session);

// Strings the host has not released yet (malloc spy, session.cpp).
void WatchStrings();
bool StringWatchActive();
long LiveStrings();
void WatchString(void* block, Session* session, const std::string& text);

}  // namespace sim
