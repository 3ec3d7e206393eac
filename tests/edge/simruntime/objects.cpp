// The simulator's objects, slot by slot, in the published order of each
// interface. Slots the host is not expected to call answer E_NOTIMPL and
// leave a trace line, so a call that lands in the wrong slot is visible.

#include <array>
#include <cstring>
#include <utility>

#include "sim.h"

namespace sim {
namespace {

// ---- IUnknown and the unimplemented slots ----

template <int Slot>
HRESULT Unimplemented(ObjectBase* self) {
  self->session->Trace({{"type", "call"},
                        {"object", self->iface},
                        {"id", self->id},
                        {"method", "(not implemented)"},
                        {"slot", Slot}});
  return E_NOTIMPL;
}

// ICoreWebView2Controller2, which the controller also answers for.
constexpr GUID kIidController2{
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};

std::string GuidText(const GUID& id) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return buffer;
}

HRESULT QueryInterface(ObjectBase* self, const GUID* riid, void** out) {
  SlotCall call(self, "QueryInterface", 0);
  if (out == nullptr || riid == nullptr) return call.Return(E_POINTER);
  call.Line()["iid"] = GuidText(*riid);
  // A runtime older than Controller2 ({"controller2": false}) does not know the id.
  bool controller2 = std::strcmp(self->iface, "ICoreWebView2Controller") == 0 &&
                     IsEqualGUID(*riid, kIidController2) &&
                     self->session->script().value("controller2", true);
  if (IsEqualGUID(*riid, IID_IUnknown) || controller2) {
    ++self->refs;
    *out = self;
    return call.Return(S_OK);
  }
  *out = nullptr;
  return call.Return(E_NOINTERFACE);
}

ULONG AddRef(ObjectBase* self) {
  SlotCall call(self, "AddRef", 1);
  call.Line()["refs"] = ++self->refs;
  call.Return(S_OK);
  return static_cast<ULONG>(self->refs);
}

// Objects are never freed: a host that releases too often shows up in the
// trace (refs below 0) instead of crashing the test.
ULONG Release(ObjectBase* self) {
  SlotCall call(self, "Release", 2);
  call.Line()["refs"] = --self->refs;
  call.Return(S_OK);
  return static_cast<ULONG>(self->refs < 0 ? 0 : self->refs);
}

template <typename F>
const void* Slot(F* function) {
  return reinterpret_cast<const void*>(function);
}

// The runtime's objects belong to the thread that created them; a call from
// another thread is refused with RPC_E_WRONG_THREAD and does nothing.
template <auto F>
struct OnOwnThread;
template <typename Self, typename... A, HRESULT (*F)(Self*, A...)>
struct OnOwnThread<F> {
  static HRESULT Entry(Self* self, A... args) {
    if (GetCurrentThreadId() != self->session->thread()) {
      self->session->Trace({{"type", "call"},
                            {"object", self->iface},
                            {"id", self->id},
                            {"method", "(wrong thread)"},
                            {"thread", GetCurrentThreadId()},
                            {"result", HexWord(static_cast<std::uint32_t>(RPC_E_WRONG_THREAD))}});
      SetLastError(kStrayLastError);
      return RPC_E_WRONG_THREAD;
    }
    if (self->closed) {
      self->session->Trace({{"type", "call"},
                            {"object", self->iface},
                            {"id", self->id},
                            {"method", "(closed)"},
                            {"result", HexWord(static_cast<std::uint32_t>(kClosedResult))}});
      SetLastError(kStrayLastError);
      return kClosedResult;
    }
    return F(self, args...);
  }
};

template <auto F>
const void* Checked() {
  return Slot(&OnOwnThread<F>::Entry);
}

template <std::size_t N, std::size_t... I>
std::array<const void*, N> BaseTable(std::index_sequence<I...>) {
  std::array<const void*, N> table{Slot(&Unimplemented<static_cast<int>(I)>)...};
  table[0] = Checked<&QueryInterface>();
  table[1] = Slot(&AddRef);
  table[2] = Slot(&Release);
  return table;
}

template <std::size_t N>
std::array<const void*, N> BaseTable() {
  return BaseTable<N>(std::make_index_sequence<N>());
}

// Common shapes of slot bodies.
HRESULT GetWord(ObjectBase* self, const char* method, int slot, Word value, Word* out,
                std::size_t bytes = sizeof(Word)) {
  SlotCall call(self, method, slot);
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) std::memcpy(out, &value, bytes);
  call.Line()["value"] = value;
  return call.Return(S_OK);
}

HRESULT GetString(ObjectBase* self, const char* method, int slot, const std::string& value,
                  wchar_t** out) {
  SlotCall call(self, method, slot);
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *out = self->session->NewString(value);
  call.Line()["string"] = value;
  return call.Return(S_OK);
}

// Records the whole word that the host passed, so a truth value other than
// exactly 1 or 0 is visible.
HRESULT PutWord(ObjectBase* self, const char* method, int slot, Word value, Word* field) {
  SlotCall call(self, method, slot);
  call.Line()["value"] = value;
  *field = value;
  return call.Return(S_OK);
}

HRESULT AddHandler(ObjectBase* self, const char* method, int slot, const char* event, void* handler,
                   std::int64_t* token) {
  SlotCall call(self, method, slot);
  call.Line()["handler"] = handler != nullptr;
  if (handler == nullptr || token == nullptr) return call.Return(E_POINTER);
  AddRefHandler(handler);
  self->session->handlers[event].push_back(handler);
  *token = self->session->next_token++;
  return call.Return(S_OK);
}

// ---- ICoreWebView2Environment ----

HRESULT Environment_CreateCoreWebView2Controller(Environment* self, HWND parent, void* handler) {
  SlotCall call(self, "CreateCoreWebView2Controller", 3);
  call.Line()["parent"] = HexWord(reinterpret_cast<Word>(parent));
  call.Line()["handler"] = handler != nullptr;
  if (handler == nullptr) return call.Return(E_POINTER);
  AddRefHandler(handler);
  Post([self, parent, handler] { CreateController(self, parent, handler); });
  return call.Return(S_OK);
}

HRESULT Environment_get_BrowserVersionString(Environment* self, wchar_t** out) {
  return GetString(self, "get_BrowserVersionString", 5, "simulated", out);
}

// ---- ICoreWebView2Controller (and Controller2) ----

HRESULT Controller_get_IsVisible(Controller* self, Word* out) {
  return GetWord(self, "get_IsVisible", 3, self->visible, out, 4);
}
HRESULT Controller_put_IsVisible(Controller* self, Word value) {
  // Before the slot's return, which sets the last-error value the caller sees.
  if (self->session->browser_window)
    ShowWindow(self->session->browser_window, value ? SW_SHOW : SW_HIDE);
  return PutWord(self, "put_IsVisible", 4, value, &self->visible);
}
HRESULT Controller_get_Bounds(Controller* self, RECT* out) {
  SlotCall call(self, "get_Bounds", 5);
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *out = self->bounds;
  return call.Return(S_OK);
}
// The rectangle is passed by value in the published signature; at 16 bytes it
// travels as the address of a copy.
HRESULT Controller_put_Bounds(Controller* self, const RECT* bounds) {
  SlotCall call(self, "put_Bounds", 6);
  if (bounds == nullptr) return call.Return(E_POINTER);
  call.Line()["bounds"] = {bounds->left, bounds->top, bounds->right, bounds->bottom};
  self->bounds = *bounds;
  if (HWND window = self->session->browser_window) {
    MoveWindow(window, bounds->left, bounds->top, bounds->right - bounds->left,
               bounds->bottom - bounds->top, TRUE);
  }
  return call.Return(S_OK);
}
HRESULT Controller_MoveFocus(Controller* self, Word reason) {
  SlotCall call(self, "MoveFocus", 12);
  call.Line()["reason"] = reason;
  if (HWND window = self->session->browser_window) SetFocus(window);
  return call.Return(S_OK);
}
HRESULT Controller_add_AcceleratorKeyPressed(Controller* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_AcceleratorKeyPressed", 19, "AcceleratorKeyPressed", handler, token);
}
HRESULT Controller_get_ParentWindow(Controller* self, Word* out) {
  return GetWord(self, "get_ParentWindow", 21, reinterpret_cast<Word>(self->parent), out);
}
HRESULT Controller_NotifyParentWindowPositionChanged(Controller* self) {
  SlotCall call(self, "NotifyParentWindowPositionChanged", 23);
  return call.Return(S_OK);
}
HRESULT Controller_Close(Controller* self) {
  SlotCall call(self, "Close", 24);
  return call.Return(S_OK);
}
HRESULT Controller_get_CoreWebView2(Controller* self, Core** out) {
  SlotCall call(self, "get_CoreWebView2", 25);
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) {
    ++self->session->core->refs;
    *out = self->session->core;
  }
  return call.Return(S_OK);
}
// COREWEBVIEW2_COLOR: four bytes (A, R, G, B), passed by value in one word.
HRESULT Controller_get_DefaultBackgroundColor(Controller* self, std::uint32_t* out) {
  return GetWord(self, "get_DefaultBackgroundColor", 26, self->background,
                 reinterpret_cast<Word*>(out), 4);
}
HRESULT Controller_put_DefaultBackgroundColor(Controller* self, Word color) {
  SlotCall call(self, "put_DefaultBackgroundColor", 27);
  call.Line()["value"] = HexWord(color);
  // Only opaque or fully transparent: the runtime refuses anything between.
  const std::uint32_t alpha = color & 0xFF;
  if (alpha != 0 && alpha != 0xFF) return call.Return(E_INVALIDARG);
  self->background = static_cast<std::uint32_t>(color);
  if (self->session->browser_window) InvalidateRect(self->session->browser_window, nullptr, TRUE);
  return call.Return(S_OK);
}

// ---- ICoreWebView2 ----

HRESULT Core_get_Settings(Core* self, Settings** out) {
  SlotCall call(self, "get_Settings", 3);
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) {
    ++self->session->settings->refs;
    *out = self->session->settings;
  }
  return call.Return(S_OK);
}
HRESULT Core_get_Source(Core* self, wchar_t** out) {
  return GetString(self, "get_Source", 4, self->session->current_url, out);
}
HRESULT Core_Navigate(Core* self, const wchar_t* uri) {
  SlotCall call(self, "Navigate", 5);
  if (uri == nullptr) return call.Return(E_POINTER);
  std::string target = ToUtf8(uri);
  call.Line()["uri"] = target;
  Session* session = self->session;
  Post([session, target] { StartNavigation(*session, target, false); });
  return call.Return(S_OK);
}
HRESULT Core_NavigateToString(Core* self, const wchar_t* html) {
  SlotCall call(self, "NavigateToString", 6);
  call.Line()["html"] = ToUtf8(html);
  return call.Return(S_OK);
}
HRESULT Core_add_NavigationStarting(Core* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_NavigationStarting", 7, "NavigationStarting", handler, token);
}
HRESULT Core_add_NavigationCompleted(Core* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_NavigationCompleted", 15, "NavigationCompleted", handler, token);
}
HRESULT Core_add_PermissionRequested(Core* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_PermissionRequested", 23, "PermissionRequested", handler, token);
}
HRESULT Core_add_ProcessFailed(Core* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_ProcessFailed", 25, "ProcessFailed", handler, token);
}
// The current page again, as a navigation of its own (navigation starting
// first), as the runtime reloads.
HRESULT Core_Reload(Core* self) {
  SlotCall call(self, "Reload", 31);
  Session* session = self->session;
  call.Line()["uri"] = session->current_url;
  if (!session->current_url.empty()) {
    std::string target = session->current_url;
    Post([session, target] { StartNavigation(*session, target, false); });
  }
  return call.Return(S_OK);
}
HRESULT Core_AddScriptToExecuteOnDocumentCreated(Core* self, const wchar_t* script, void* handler) {
  SlotCall call(self, "AddScriptToExecuteOnDocumentCreated", 27);
  if (script == nullptr) return call.Return(E_POINTER);
  std::string text = ToUtf8(script);
  call.Line()["script"] = text;
  call.Line()["handler"] = handler != nullptr;
  self->session->document_scripts.push_back(text);
  if (handler != nullptr) {
    AddRefHandler(handler);
    Session* session = self->session;
    std::string id = std::to_string(session->document_scripts.size());
    Post([session, handler, id] {
      std::wstring wide = ToWide(id);
      InvokeHandler(handler, S_OK, reinterpret_cast<Word>(wide.c_str()));
      session->Trace(
          {{"type", "invoked"}, {"handler", "AddScriptToExecuteOnDocumentCreatedCompleted"}});
    });
  }
  return call.Return(S_OK);
}
HRESULT Core_ExecuteScript(Core* self, const wchar_t* script, void* handler) {
  SlotCall call(self, "ExecuteScript", 29);
  if (script == nullptr) return call.Return(E_POINTER);
  call.Line()["script"] = ToUtf8(script);
  call.Line()["handler"] = handler != nullptr;
  if (handler != nullptr) {
    AddRefHandler(handler);
    Session* session = self->session;
    Post([session, handler] {
      InvokeHandler(handler, S_OK, reinterpret_cast<Word>(L"null"));
      session->Trace({{"type", "invoked"}, {"handler", "ExecuteScriptCompleted"}});
    });
  }
  return call.Return(S_OK);
}
HRESULT Core_PostWebMessageAsJson(Core* self, const wchar_t* json) {
  SlotCall call(self, "PostWebMessageAsJson", 32);
  call.Line()["json"] = ToUtf8(json);
  return call.Return(S_OK);
}
HRESULT Core_PostWebMessageAsString(Core* self, const wchar_t* text) {
  SlotCall call(self, "PostWebMessageAsString", 33);
  call.Line()["null"] = text == nullptr;
  std::string message = ToUtf8(text);
  call.Line()["string"] = message;
  self->session->Show("posted to page: " + message);
  return call.Return(S_OK);
}
HRESULT Core_add_WebMessageReceived(Core* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_WebMessageReceived", 34, "WebMessageReceived", handler, token);
}
HRESULT Core_add_NewWindowRequested(Core* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_NewWindowRequested", 44, "NewWindowRequested", handler, token);
}
HRESULT Core_add_WebResourceRequested(Core* self, void* handler, std::int64_t* token) {
  return AddHandler(self, "add_WebResourceRequested", 55, "WebResourceRequested", handler, token);
}

// ---- ICoreWebView2Settings (through Settings6) ----

HRESULT Settings_get_AreDevToolsEnabled(Settings* self, Word* out) {
  return GetWord(self, "get_AreDevToolsEnabled", 11, self->dev_tools, out, 4);
}
HRESULT Settings_put_AreDevToolsEnabled(Settings* self, Word value) {
  return PutWord(self, "put_AreDevToolsEnabled", 12, value, &self->dev_tools);
}
HRESULT Settings_get_AreDefaultContextMenusEnabled(Settings* self, Word* out) {
  return GetWord(self, "get_AreDefaultContextMenusEnabled", 13, self->context_menus, out, 4);
}
HRESULT Settings_put_AreDefaultContextMenusEnabled(Settings* self, Word value) {
  return PutWord(self, "put_AreDefaultContextMenusEnabled", 14, value, &self->context_menus);
}

// ---- event arguments ----

HRESULT NavStart_get_Uri(NavigationStartingArgs* self, wchar_t** out) {
  return GetString(self, "get_Uri", 3, self->uri, out);
}
HRESULT NavStart_get_IsUserInitiated(NavigationStartingArgs* self, Word* out) {
  return GetWord(self, "get_IsUserInitiated", 4, self->user_initiated, out, 4);
}
HRESULT NavStart_get_IsRedirected(NavigationStartingArgs* self, Word* out) {
  return GetWord(self, "get_IsRedirected", 5, self->redirected, out, 4);
}
HRESULT NavStart_get_Cancel(NavigationStartingArgs* self, Word* out) {
  return GetWord(self, "get_Cancel", 7, self->cancel, out, 4);
}
HRESULT NavStart_put_Cancel(NavigationStartingArgs* self, Word value) {
  return PutWord(self, "put_Cancel", 8, value, &self->cancel);
}
HRESULT NavStart_get_NavigationId(NavigationStartingArgs* self, Word* out) {
  return GetWord(self, "get_NavigationId", 9, self->navigation_id, out, 8);
}

HRESULT NavDone_get_IsSuccess(NavigationCompletedArgs* self, Word* out) {
  return GetWord(self, "get_IsSuccess", 3, self->success, out, 4);
}
HRESULT NavDone_get_NavigationId(NavigationCompletedArgs* self, Word* out) {
  return GetWord(self, "get_NavigationId", 5, self->navigation_id, out, 8);
}

HRESULT NewWindow_get_Uri(NewWindowArgs* self, wchar_t** out) {
  return GetString(self, "get_Uri", 3, self->uri, out);
}
HRESULT NewWindow_put_Handled(NewWindowArgs* self, Word value) {
  return PutWord(self, "put_Handled", 6, value, &self->handled);
}
HRESULT NewWindow_get_Handled(NewWindowArgs* self, Word* out) {
  return GetWord(self, "get_Handled", 7, self->handled, out, 4);
}
HRESULT NewWindow_get_IsUserInitiated(NewWindowArgs* self, Word* out) {
  return GetWord(self, "get_IsUserInitiated", 8, self->user_initiated, out, 4);
}

HRESULT Message_get_Source(WebMessageArgs* self, wchar_t** out) {
  return GetString(self, "get_Source", 3, self->source, out);
}
HRESULT Message_get_WebMessageAsJson(WebMessageArgs* self, wchar_t** out) {
  return GetString(self, "get_WebMessageAsJson", 4, self->json, out);
}
// A message that is not a string has no string form: E_INVALIDARG and a null
// string, as the runtime answers.
HRESULT Message_TryGetWebMessageAsString(WebMessageArgs* self, wchar_t** out) {
  SlotCall call(self, "TryGetWebMessageAsString", 5);
  if (out == nullptr) return call.Return(E_POINTER);
  if (!self->text) {
    *out = nullptr;
    return call.Return(E_INVALIDARG);
  }
  if (call.Writes()) *out = self->session->NewString(*self->text);
  call.Line()["string"] = *self->text;
  return call.Return(S_OK);
}

HRESULT Permission_get_Uri(PermissionArgs* self, wchar_t** out) {
  return GetString(self, "get_Uri", 3, self->uri, out);
}
HRESULT Permission_get_PermissionKind(PermissionArgs* self, Word* out) {
  return GetWord(self, "get_PermissionKind", 4, self->kind, out, 4);
}
HRESULT Permission_get_IsUserInitiated(PermissionArgs* self, Word* out) {
  return GetWord(self, "get_IsUserInitiated", 5, self->user_initiated, out, 4);
}
HRESULT Permission_get_State(PermissionArgs* self, Word* out) {
  return GetWord(self, "get_State", 6, self->state, out, 4);
}
HRESULT Permission_put_State(PermissionArgs* self, Word value) {
  SlotCall call(self, "put_State", 7);
  call.Line()["value"] = value;
  self->state = static_cast<std::uint32_t>(value);
  return call.Return(S_OK);
}

HRESULT Resource_get_Request(ResourceArgs* self, Request** out) {
  SlotCall call(self, "get_Request", 3);
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) {
    ++self->request->refs;
    *out = self->request;
  }
  call.Line()["request"] = self->request->id;
  return call.Return(S_OK);
}
HRESULT Request_get_Uri(Request* self, wchar_t** out) {
  return GetString(self, "get_Uri", 3, self->uri, out);
}
HRESULT Request_get_Method(Request* self, wchar_t** out) {
  return GetString(self, "get_Method", 5, self->method, out);
}

HRESULT ProcessFailed_get_ProcessFailedKind(ProcessFailedArgs* self, Word* out) {
  return GetWord(self, "get_ProcessFailedKind", 3, self->kind, out, 4);
}

HRESULT Key_get_KeyEventKind(KeyArgs* self, Word* out) {
  return GetWord(self, "get_KeyEventKind", 3, self->kind, out, 4);
}
// The published out-value is 32 bits wide; only those are written.
HRESULT Key_get_VirtualKey(KeyArgs* self, Word* out) {
  return GetWord(self, "get_VirtualKey", 4, self->virtual_key, out, 4);
}
HRESULT Key_get_KeyEventLParam(KeyArgs* self, Word* out) {
  return GetWord(self, "get_KeyEventLParam", 5, static_cast<std::uint32_t>(self->lparam), out, 4);
}
HRESULT Key_get_PhysicalKeyStatus(KeyArgs* self, KeyStatus* out) {
  SlotCall call(self, "get_PhysicalKeyStatus", 6);
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *out = self->status;
  return call.Return(S_OK);
}
HRESULT Key_get_Handled(KeyArgs* self, Word* out) {
  return GetWord(self, "get_Handled", 7, self->handled, out, 4);
}
HRESULT Key_put_Handled(KeyArgs* self, Word value) {
  return PutWord(self, "put_Handled", 8, value, &self->handled);
}

}  // namespace

// The tables. Each is the published interface's length, every slot at its
// published position.

const void* const* EnvironmentTable() {
  static const auto table = [] {
    auto t = BaseTable<8>();  // ICoreWebView2Environment
    t[3] = Checked<&Environment_CreateCoreWebView2Controller>();
    t[5] = Checked<&Environment_get_BrowserVersionString>();
    return t;
  }();
  return table.data();
}

const void* const* ControllerTable() {
  static const auto table = [] {
    auto t = BaseTable<28>();  // ICoreWebView2Controller (26) + Controller2 (2)
    t[3] = Checked<&Controller_get_IsVisible>();
    t[4] = Checked<&Controller_put_IsVisible>();
    t[5] = Checked<&Controller_get_Bounds>();
    t[6] = Checked<&Controller_put_Bounds>();
    t[12] = Checked<&Controller_MoveFocus>();
    t[19] = Checked<&Controller_add_AcceleratorKeyPressed>();
    t[21] = Checked<&Controller_get_ParentWindow>();
    t[23] = Checked<&Controller_NotifyParentWindowPositionChanged>();
    t[24] = Checked<&Controller_Close>();
    t[25] = Checked<&Controller_get_CoreWebView2>();
    t[26] = Checked<&Controller_get_DefaultBackgroundColor>();
    t[27] = Checked<&Controller_put_DefaultBackgroundColor>();
    return t;
  }();
  return table.data();
}

const void* const* CoreTable() {
  static const auto table = [] {
    auto t = BaseTable<61>();  // ICoreWebView2
    t[3] = Checked<&Core_get_Settings>();
    t[4] = Checked<&Core_get_Source>();
    t[5] = Checked<&Core_Navigate>();
    t[6] = Checked<&Core_NavigateToString>();
    t[7] = Checked<&Core_add_NavigationStarting>();
    t[15] = Checked<&Core_add_NavigationCompleted>();
    t[23] = Checked<&Core_add_PermissionRequested>();
    t[25] = Checked<&Core_add_ProcessFailed>();
    t[27] = Checked<&Core_AddScriptToExecuteOnDocumentCreated>();
    t[29] = Checked<&Core_ExecuteScript>();
    t[31] = Checked<&Core_Reload>();
    t[32] = Checked<&Core_PostWebMessageAsJson>();
    t[33] = Checked<&Core_PostWebMessageAsString>();
    t[34] = Checked<&Core_add_WebMessageReceived>();
    t[44] = Checked<&Core_add_NewWindowRequested>();
    t[55] = Checked<&Core_add_WebResourceRequested>();
    return t;
  }();
  return table.data();
}

const void* const* SettingsTable() {
  static const auto table = [] {
    auto t = BaseTable<33>();  // ICoreWebView2Settings .. Settings6
    t[11] = Checked<&Settings_get_AreDevToolsEnabled>();
    t[12] = Checked<&Settings_put_AreDevToolsEnabled>();
    t[13] = Checked<&Settings_get_AreDefaultContextMenusEnabled>();
    t[14] = Checked<&Settings_put_AreDefaultContextMenusEnabled>();
    return t;
  }();
  return table.data();
}

const void* const* NavigationStartingArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<10>();
    t[3] = Checked<&NavStart_get_Uri>();
    t[4] = Checked<&NavStart_get_IsUserInitiated>();
    t[5] = Checked<&NavStart_get_IsRedirected>();
    t[7] = Checked<&NavStart_get_Cancel>();
    t[8] = Checked<&NavStart_put_Cancel>();
    t[9] = Checked<&NavStart_get_NavigationId>();
    return t;
  }();
  return table.data();
}

const void* const* NavigationCompletedArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<6>();
    t[3] = Checked<&NavDone_get_IsSuccess>();
    t[5] = Checked<&NavDone_get_NavigationId>();
    return t;
  }();
  return table.data();
}

const void* const* NewWindowArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<11>();
    t[3] = Checked<&NewWindow_get_Uri>();
    t[6] = Checked<&NewWindow_put_Handled>();
    t[7] = Checked<&NewWindow_get_Handled>();
    t[8] = Checked<&NewWindow_get_IsUserInitiated>();
    return t;
  }();
  return table.data();
}

const void* const* WebMessageArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<6>();
    t[3] = Checked<&Message_get_Source>();
    t[4] = Checked<&Message_get_WebMessageAsJson>();
    t[5] = Checked<&Message_TryGetWebMessageAsString>();
    return t;
  }();
  return table.data();
}

const void* const* PermissionArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<9>();
    t[3] = Checked<&Permission_get_Uri>();
    t[4] = Checked<&Permission_get_PermissionKind>();
    t[5] = Checked<&Permission_get_IsUserInitiated>();
    t[6] = Checked<&Permission_get_State>();
    t[7] = Checked<&Permission_put_State>();
    return t;
  }();
  return table.data();
}

const void* const* ResourceArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<8>();
    t[3] = Checked<&Resource_get_Request>();
    return t;
  }();
  return table.data();
}

const void* const* RequestTable() {
  static const auto table = [] {
    auto t = BaseTable<10>();
    t[3] = Checked<&Request_get_Uri>();
    t[5] = Checked<&Request_get_Method>();
    return t;
  }();
  return table.data();
}

const void* const* ProcessFailedArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<4>();  // ICoreWebView2ProcessFailedEventArgs
    t[3] = Checked<&ProcessFailed_get_ProcessFailedKind>();
    return t;
  }();
  return table.data();
}

const void* const* KeyArgsTable() {
  static const auto table = [] {
    auto t = BaseTable<9>();
    t[3] = Checked<&Key_get_KeyEventKind>();
    t[4] = Checked<&Key_get_VirtualKey>();
    t[5] = Checked<&Key_get_KeyEventLParam>();
    t[6] = Checked<&Key_get_PhysicalKeyStatus>();
    t[7] = Checked<&Key_get_Handled>();
    t[8] = Checked<&Key_put_Handled>();
    return t;
  }();
  return table.data();
}

}  // namespace sim
