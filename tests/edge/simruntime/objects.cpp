// The environment, the controller, the browser and its settings: what the
// host calls, with the trace fields each call leaves.

#include <algorithm>
#include <cstring>
#include <utility>

#include "sim.h"

namespace sim {

using Microsoft::WRL::ComPtr;

// The shared body of the string getters. The host gets a newly made string, not a pointer into
// `value`. When Writes() is false the call still succeeds but leaves *out untouched, which lets a
// test see how the host copes with an output that was never filled.
HRESULT GetString(ObjectState& self, const char* method, const std::string& value, LPWSTR* out) {
  Call call(self, method);
  if (call.Refused()) return call.Refusal();
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *out = self.session().NewString(value);
  call.Line()["string"] = value;
  return call.Return(S_OK);
}

namespace {

// Hands out another reference on one of the session's objects.
template <typename Interface, typename T>
HRESULT GetObject(ObjectState& self, const char* method, const Ref<T>& object, Interface** out) {
  Call call(self, method);
  if (call.Refused()) return call.Refusal();
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) {
    // An empty reference counts as an error only when the call would write; otherwise the answer
    // is S_OK with *out untouched.
    if (!object) return call.Return(E_UNEXPECTED);
    // The reference the host will release. Without it, that release would take away the one the
    // simulation holds.
    object->Retain();
    *out = object.get();
  }
  return call.Return(S_OK);
}

// The word COREWEBVIEW2_COLOR travels in: A in the lowest byte, then R, G, B.
std::uint32_t ColorWord(COREWEBVIEW2_COLOR color) {
  // Each byte is widened before its shift, since a byte would otherwise become a signed int and a
  // blue of 0x80 or more would reach the sign bit. Example: A=FF, R=12, G=34, B=56 (hex) gives
  // 0x563412FF.
  return static_cast<std::uint32_t>(color.A) | static_cast<std::uint32_t>(color.R) << 8 |
         static_cast<std::uint32_t>(color.G) << 16 | static_cast<std::uint32_t>(color.B) << 24;
}

// The controller's colour and the one its options carry: a word in the
// trace, opaque or fully transparent only (the runtime refuses anything
// between with E_INVALIDARG).
HRESULT GetColor(ObjectState& self, const char* method, COREWEBVIEW2_COLOR value, COREWEBVIEW2_COLOR* out) {
  Call call(self, method);
  if (call.Refused()) return call.Refusal();
  if (out == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *out = value;
  // Traced even when nothing was written, so the line shows the value held, not what the host
  // received.
  call.Line()["value"] = HexWord(ColorWord(value));
  return call.Return(S_OK);
}

// `repaint`: a window that shows the colour, repainted before the call's
// return (which sets the last-error value the caller sees).
HRESULT PutColor(ObjectState& self, const char* method, COREWEBVIEW2_COLOR value, COREWEBVIEW2_COLOR* field,
                 HWND repaint = nullptr) {
  Call call(self, method);
  if (call.Refused()) return call.Refusal();
  // Traced ahead of the alpha test, so a refused colour can be read in the trace too.
  call.Line()["value"] = HexWord(ColorWord(value));
  // An alpha of 0x80 is refused and the field keeps its old colour; 0 and 0xFF pass.
  if (value.A != 0 && value.A != 0xFF) return call.Return(E_INVALIDARG);
  *field = value;
  // This only marks the whole client area for painting, with its background erased. The field is
  // already set, so the paint that follows can use the new colour.
  if (repaint != nullptr) InvalidateRect(repaint, nullptr, TRUE);
  return call.Return(S_OK);
}

// A string the host puts: null is refused.
HRESULT PutText(ObjectState& self, const char* method, LPCWSTR value, std::string* field) {
  Call call(self, method);
  if (call.Refused()) return call.Refusal();
  // Refused before the conversion, so the field keeps its earlier text.
  if (value == nullptr) return call.Return(E_INVALIDARG);
  *field = ToUtf8(value);
  call.Line()["value"] = *field;
  return call.Return(S_OK);
}

}  // namespace

// ---- ICoreWebView2Environment ----

HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  // S_OK here means only that the work was accepted: the controller is made by a posted task,
  // after this call has returned.
  SIM_CALL("CreateCoreWebView2Controller");
  call.Line()["parent"] = HexWord(reinterpret_cast<std::uintptr_t>(parent));
  call.Line()["handler"] = handler != nullptr;
  if (handler == nullptr) return call.Return(E_POINTER);
  // Adopt takes over the reference added here. Without the Retain, the end of the task would
  // release a reference that belongs to the host.
  Retain();
  Ref<Environment> self = Ref<Environment>::Adopt(this);
  // Keeps the handler alive until the task has run, as the host may release its own reference as
  // soon as the call returns.
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held(handler);
  Post([self, parent, held] { CreateController(self, parent, held); });
  return call.Return(S_OK);
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
  return GetString(*this, "get_BrowserVersionString", "simulated", version);
}

// Every interface but _10 is left to the true answer; _10 is refused only when the script sets
// "environment10" to false.
bool Environment::Answers(REFIID riid) const {
  return !IsEqualIID(riid, IID_ICoreWebView2Environment10) || session().script().value("environment10", true);
}

HRESULT Environment::CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) {
  SIM_CALL("CreateCoreWebView2ControllerOptions");
  if (options == nullptr) return call.Return(E_POINTER);
  *options = nullptr;
  // Success with a null result: no object is made, and *options was cleared above.
  if (!call.Writes()) return call.Return(S_OK);
  // The constructor enters the object in session().controller_options, which is how
  // CreateCoreWebView2ControllerWithOptions recognises it later.
  auto* made = new ControllerOptions(session());
  call.Line()["options"] = made->id();
  *options = made;  // the new object's one reference is the host's
  return call.Return(S_OK);
}

HRESULT Environment::CreateCoreWebView2ControllerWithOptions(
    HWND parent, ICoreWebView2ControllerOptions* options,
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  SIM_CALL("CreateCoreWebView2ControllerWithOptions");
  call.Line()["parent"] = HexWord(reinterpret_cast<std::uintptr_t>(parent));
  call.Line()["handler"] = handler != nullptr;
  if (handler == nullptr) return call.Return(E_POINTER);
  // Only options this runtime made: it reads them as its own.
  ControllerOptions* ours = nullptr;
  // `options` is compared, never dereferenced, until it matches a live object of this session;
  // null, foreign and already destroyed ones all end in E_INVALIDARG. The cast makes both sides
  // pointers to the same interface, because a base may lie at another address than the object
  // itself.
  for (ControllerOptions* made : session().controller_options) {
    if (static_cast<ICoreWebView2ControllerOptions*>(made) == options) ours = made;
  }
  if (ours == nullptr) return call.Return(E_INVALIDARG);
  call.Line()["options"] = ours->id();
  call.Line()["background"] = HexWord(ColorWord(ours->background));
  // Copied now, so the controller gets the colour as it was at the call even if the host changes
  // or releases the options before the task runs. It is the only option passed on to
  // CreateController.
  const COREWEBVIEW2_COLOR background = ours->background;
  Retain();
  Ref<Environment> self = Ref<Environment>::Adopt(this);
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held(handler);
  Post([self, parent, held, background] { CreateController(self, parent, held, background); });
  return call.Return(S_OK);
}

// ---- ICoreWebView2ControllerOptions through _3 ----

ControllerOptions::ControllerOptions(Session& session) : Object(session, "ICoreWebView2ControllerOptions") {
  // A plain pointer without a reference: a counted one would keep the object alive for as long as
  // the session. The destructor must therefore take it out again.
  session.controller_options.push_back(this);
}

// Reaches into the session, so the session has to outlive the options objects made from it.
// Leaving the entry behind would let the search for known options read a destroyed object.
ControllerOptions::~ControllerOptions() {
  auto& made = session().controller_options;
  made.erase(std::remove(made.begin(), made.end(), this), made.end());
}

// As for the environment: only _3 can be switched off, by "controllerOptions3", and it is there by
// default.
bool ControllerOptions::Answers(REFIID riid) const {
  return !IsEqualIID(riid, IID_ICoreWebView2ControllerOptions3) || session().script().value("controllerOptions3", true);
}

HRESULT ControllerOptions::get_ProfileName(LPWSTR* value) {
  return GetString(*this, "get_ProfileName", profile_name, value);
}

HRESULT ControllerOptions::put_ProfileName(LPCWSTR value) {
  return PutText(*this, "put_ProfileName", value, &profile_name);
}

HRESULT ControllerOptions::get_IsInPrivateModeEnabled(BOOL* value) {
  return GetValue(*this, "get_IsInPrivateModeEnabled", in_private, value);
}

HRESULT ControllerOptions::put_IsInPrivateModeEnabled(BOOL value) {
  return PutValue(*this, "put_IsInPrivateModeEnabled", value, &in_private);
}

HRESULT ControllerOptions::get_ScriptLocale(LPWSTR* value) {
  return GetString(*this, "get_ScriptLocale", script_locale, value);
}

HRESULT ControllerOptions::put_ScriptLocale(LPCWSTR value) {
  return PutText(*this, "put_ScriptLocale", value, &script_locale);
}

HRESULT ControllerOptions::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
  return GetColor(*this, "get_DefaultBackgroundColor", background, value);
}

// Only stores the colour. There is no window to repaint yet, and it takes effect when a controller
// is created with these options.
HRESULT ControllerOptions::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  return PutColor(*this, "put_DefaultBackgroundColor", value, &background);
}

// ---- ICoreWebView2Controller, ICoreWebView2Controller2 ----

Controller::Controller(Session& session, HWND parent) : Object(session, "ICoreWebView2Controller"), parent(parent) {
  // Until the host calls put_Bounds, the bounds are the parent's client area as it was at
  // creation; they do not follow a later resize.
  GetClientRect(parent, &bounds);
}

bool Controller::Answers(REFIID riid) const {
  return !IsEqualIID(riid, IID_ICoreWebView2Controller2) || session().script().value("controller2", true);
}

HRESULT Controller::get_IsVisible(BOOL* value) {
  return GetValue(*this, "get_IsVisible", visible, value);
}

// The window is shown or hidden ahead of PutValue, so the conditions are tested here: there must
// be a browser window, the controller must not be closed, and the call must come on the session's
// thread. Otherwise the window is left as it is.
HRESULT Controller::put_IsVisible(BOOL value) {
  // Before the call's return, which sets the last-error value the caller sees.
  if (session().browser_window && !closed && GetCurrentThreadId() == session().thread())
    ShowWindow(session().browser_window, value ? SW_SHOW : SW_HIDE);
  return PutValue(*this, "put_IsVisible", value, &visible);
}

HRESULT Controller::get_Bounds(RECT* value) {
  SIM_CALL("get_Bounds");
  if (value == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *value = bounds;
  return call.Return(S_OK);
}

HRESULT Controller::put_Bounds(RECT value) {
  SIM_CALL("put_Bounds");
  call.Line()["bounds"] = {value.left, value.top, value.right, value.bottom};
  // Kept even while there is no browser window, so get_Bounds returns what was last put.
  bounds = value;
  if (HWND window = session().browser_window) {
    // MoveWindow takes a size, not the far corner: bounds of 10, 20, 810, 620 become a window at
    // 10, 20 that is 800 wide and 600 high.
    MoveWindow(window, value.left, value.top, value.right - value.left, value.bottom - value.top, TRUE);
  }
  return call.Return(S_OK);
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  SIM_CALL("MoveFocus");
  call.Line()["reason"] = reason;
  // An unknown reason is refused before the focus moves. The three known ones all have the same
  // effect here: the browser window gets the focus.
  if (reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC && reason != COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT &&
      reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
    return call.Return(E_INVALIDARG);
  }
  if (HWND window = session().browser_window) SetFocus(window);
  return call.Return(S_OK);
}

namespace {

// Holds `handler` for `event` from add_ to remove_. A registration the
// script refuses keeps nothing and gives no token, as the runtime's refusal.
HRESULT Register(Call& call, Session& session, const char* event, IUnknown* handler, EventRegistrationToken* token) {
  // `call` belongs to the add_ method that was called, so these fields land on that method's trace
  // line.
  call.Line()["handler"] = handler != nullptr;
  if (handler == nullptr || token == nullptr) return call.Return(E_POINTER);
  if (call.Fails()) return call.Return(E_FAIL);  // the fault's HRESULT goes back
  token->value = session.next_token++;
  // The first registration for an event creates its list. The ComPtr holds the handler until
  // Unregister takes the entry out.
  session.handlers[event].push_back({token->value, ComPtr<IUnknown>(handler)});
  call.Line()["token"] = token->value;
  return call.Return(S_OK);
}

// Removes the registration with `token` from `event`; whether there was one.
bool Unregister(Session& session, const char* event, std::int64_t token) {
  // An event without registrations gets an empty list here, and the answer is then false.
  std::vector<Registration>& list = session.handlers[event];
  // Tokens come from a counter that only goes up, so at most one entry can match and the search
  // may stop there.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->token != token) continue;
    // Released after the erase: the handler's Release may call back.
    Registration removed = std::move(*it);
    list.erase(it);
    return true;
  }
  return false;
}
}  // namespace

// The event name is the key that ties things together: add_, remove_ and whatever raises the event
// must spell it the same, or the handler is never found.
HRESULT Controller::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                              EventRegistrationToken* token) {
  SIM_CALL("add_AcceleratorKeyPressed");
  return Register(call, session(), "AcceleratorKeyPressed", handler, token);
}

HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken token) {
  SIM_CALL("remove_AcceleratorKeyPressed");
  call.Line()["token"] = token.value;
  // A token that is not registered is no error for the host: the call returns S_OK and the trace
  // has "found" as false.
  call.Line()["found"] = Unregister(session(), "AcceleratorKeyPressed", token.value);
  return call.Return(S_OK);
}

HRESULT Controller::get_ZoomFactor(double* value) {
  return GetValue(*this, "get_ZoomFactor", zoom, value);
}

// As the runtime does: a factor of 0 or below (or not a number) is refused; one
// outside the supported range is brought into it and then reported through
// ZoomFactorChanged, after the call; one in range raises nothing. Either
// way it becomes the default that navigations keep.
HRESULT Controller::put_ZoomFactor(double value) {
  SIM_CALL("put_ZoomFactor");
  call.Line()["value"] = value;
  // Written as a negation so that a NaN, for which every comparison is false, is refused along
  // with 0 and negative factors.
  if (!(value > 0)) return call.Return(E_INVALIDARG);
  const double applied = ClampZoom(value);
  zoom = default_zoom = applied;
  // The two differ only when the clamp changed the factor, so the host hears only of a zoom it did
  // not ask for.
  if (applied != value) {
    // The task holds a plain pointer to the session, which must still exist when the task runs.
    Session* owner = &session();
    Post([owner] { RaiseZoomFactorChanged(*owner); });
  }
  return call.Return(S_OK);
}

HRESULT Controller::add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                          EventRegistrationToken* token) {
  SIM_CALL("add_ZoomFactorChanged");
  return Register(call, session(), "ZoomFactorChanged", handler, token);
}

HRESULT Controller::remove_ZoomFactorChanged(EventRegistrationToken token) {
  SIM_CALL("remove_ZoomFactorChanged");
  call.Line()["token"] = token.value;
  call.Line()["found"] = Unregister(session(), "ZoomFactorChanged", token.value);
  return call.Return(S_OK);
}

HRESULT Controller::get_ParentWindow(HWND* value) {
  SIM_CALL("get_ParentWindow");
  if (value == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *value = parent;
  call.Line()["value"] = HexWord(reinterpret_cast<std::uintptr_t>(parent));
  return call.Return(S_OK);
}

// Leaves a trace line and nothing else, so a test can check that the host made the call.
HRESULT Controller::NotifyParentWindowPositionChanged() {
  SIM_CALL("NotifyParentWindowPositionChanged");
  return call.Return(S_OK);
}

// The browser goes as after its process exited, without the event: every
// later call but AddRef and Release is refused.
HRESULT Controller::Close() {
  SIM_CALL("Close");
  // The result is recorded while the browser is still open; CloseBrowser comes after it, and S_OK
  // goes back in any case.
  call.Return(S_OK);
  session().CloseBrowser();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** value) {
  return GetObject(*this, "get_CoreWebView2", session().core, value);
}

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
  return GetColor(*this, "get_DefaultBackgroundColor", background, value);
}

// Unlike the options' setter this passes the browser window, so a new colour shows at once. While
// there is no window, PutColor skips the repaint.
HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  return PutColor(*this, "put_DefaultBackgroundColor", value, &background, session().browser_window);
}

// ---- ICoreWebView2 ----

template <typename Handler>
HRESULT Core::AddHandler(const char* method, const char* event, Handler* handler, EventRegistrationToken* token) {
  // `method` names the trace line, while `event` picks the list the handler goes into.
  SIM_CALL(method);
  return Register(call, session(), event, handler, token);
}

HRESULT Core::RemoveHandler(const char* method, const char* event, EventRegistrationToken token) {
  SIM_CALL(method);
  call.Line()["token"] = token.value;
  call.Line()["found"] = Unregister(session(), event, token.value);
  return call.Return(S_OK);
}

// Writes the add_ and remove_ pair of one event. SIM_EVENT(ContentLoading) defines
// add_ContentLoading and remove_ContentLoading, both working on the list "ContentLoading". The
// name is also pasted into the handler's interface name, so it has to be spelled as WebView2
// spells it.
#define SIM_EVENT(name)                                                                                 \
  HRESULT Core::add_##name(ICoreWebView2##name##EventHandler* handler, EventRegistrationToken* token) { \
    return AddHandler("add_" #name, #name, handler, token);                                             \
  }                                                                                                     \
  HRESULT Core::remove_##name(EventRegistrationToken token) {                                           \
    return RemoveHandler("remove_" #name, #name, token);                                                \
  }
SIM_EVENT(NavigationStarting)
SIM_EVENT(NavigationCompleted)
SIM_EVENT(ContentLoading)
SIM_EVENT(PermissionRequested)
SIM_EVENT(ProcessFailed)
SIM_EVENT(WebMessageReceived)
SIM_EVENT(ServerCertificateErrorDetected)
SIM_EVENT(NewWindowRequested)
SIM_EVENT(WebResourceRequested)
SIM_EVENT(ContextMenuRequested)
SIM_EVENT(ContainsFullScreenElementChanged)
SIM_EVENT(NotificationReceived)
#undef SIM_EVENT

HRESULT Core::get_ContainsFullScreenElement(BOOL* value) {
  return GetValue(*this, "get_ContainsFullScreenElement", full_screen, value);
}

bool Core::Answers(REFIID riid) const {
  // A runtime is as new as its script says: "coreWebView2_11": false refuses
  // _11 and every later one, "coreWebView2_14": false _12 and later (no
  // certificate event), "coreWebView2_24": false only _24 (no notifications).
  static const IID* const kLater[] = {
      &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15,
      &IID_ICoreWebView2_16, &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
      &IID_ICoreWebView2_21, &IID_ICoreWebView2_22, &IID_ICoreWebView2_23, &IID_ICoreWebView2_24};
  // Stays 0 for an interface that is not in the table, which passes the three tests below and is
  // answered with true.
  int number = 0;
  for (int i = 0; i < 14; ++i) {
    // The position gives the number: index 0 is _11, index 3 is _14, index 13 is _24. The table
    // must therefore stay in order without gaps, and the loop's 14 must match its length.
    if (IsEqualIID(riid, *kLater[i])) number = 11 + i;
  }
  if (number >= 11 && !session().script().value("coreWebView2_11", true)) return false;
  if (number >= 12 && !session().script().value("coreWebView2_14", true)) return false;
  if (number == 24 && !session().script().value("coreWebView2_24", true)) return false;
  return true;
}

// ---- ContextMenuRequested: its arguments, the item collection, the items ----

HRESULT ContextMenuArgs::get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) {
  // The collection itself, not a copy: an item the host removes is gone for everyone who reads
  // `items` afterwards.
  return GetObject(*this, "get_MenuItems", items, value);
}
HRESULT ContextMenuArgs::put_Handled(BOOL value) {
  return PutValue(*this, "put_Handled", value, &handled);
}
HRESULT ContextMenuArgs::get_Handled(BOOL* value) {
  return GetValue(*this, "get_Handled", handled, value);
}

HRESULT ContextMenuItems::get_Count(UINT32* value) {
  return GetValue(*this, "get_Count", static_cast<UINT32>(items.size()), value);
}
HRESULT ContextMenuItems::GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) {
  SIM_CALL("GetValueAtIndex");
  call.Line()["index"] = index;
  if (value == nullptr) return call.Return(E_POINTER);
  *value = nullptr;
  // *value was cleared just before, so an index out of range leaves the host with null and not an
  // old pointer.
  if (index >= items.size()) return call.Return(E_INVALIDARG);
  if (call.Writes()) {
    items[index]->Retain();
    *value = items[index].get();
  }
  return call.Return(S_OK);
}
// Later items move down by one: after index 1 of A, B, C is removed, C is at index 1 and the count
// is 2. A host that removes several must not step past the item that moved up.
HRESULT ContextMenuItems::RemoveValueAtIndex(UINT32 index) {
  SIM_CALL("RemoveValueAtIndex");
  call.Line()["index"] = index;
  if (index >= items.size()) return call.Return(E_INVALIDARG);
  // Read before the erase, after which this index means another item or none.
  call.Line()["name"] = items[index]->name;
  items.erase(items.begin() + index);
  return call.Return(S_OK);
}

HRESULT ContextMenuItem::get_Name(LPWSTR* value) {
  return GetString(*this, "get_Name", name, value);
}
HRESULT ContextMenuItem::get_CommandId(INT32* value) {
  return GetValue(*this, "get_CommandId", command, value);
}
// The kind is derived from `children`, so it can only be submenu or command. An item with an empty
// collection still counts as a submenu.
HRESULT ContextMenuItem::get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) {
  return GetValue(*this, "get_Kind",
                  children ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND,
                  value);
}
// Only a submenu has children; a command item hands out none.
HRESULT ContextMenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** value) {
  if (!children) {
    // This branch makes its own call record, since GetObject makes one for the other case; a
    // shared one above would trace the submenu case twice. GetObject could not serve here either,
    // as it answers an empty reference with E_UNEXPECTED.
    SIM_CALL("get_Children");
    if (value == nullptr) return call.Return(E_POINTER);
    *value = nullptr;
    return call.Return(S_OK);
  }
  return GetObject(*this, "get_Children", children, value);
}

HRESULT Core::get_Settings(ICoreWebView2Settings** value) {
  return GetObject(*this, "get_Settings", session().settings, value);
}

HRESULT Core::get_Source(LPWSTR* uri) {
  return GetString(*this, "get_Source", session().current_url, uri);
}

HRESULT Core::Navigate(LPCWSTR uri) {
  SIM_CALL("Navigate");
  if (uri == nullptr) return call.Return(E_POINTER);
  // The host's buffer need only last for the call, so the task gets its own copy.
  std::string target = ToUtf8(uri);
  call.Line()["uri"] = target;
  Session* owner = &session();
  // The navigation starts after this call has returned, so current_url is unchanged on return.
  Post([owner, target] { StartNavigation(*owner, target, false); });
  return call.Return(S_OK);
}

namespace {

// What a reader sees of a document: its text without markup, scripts or
// styles, the five escapes undone, each run of space one space.
std::string VisibleText(const std::string& html) {
  // Two passes: the first drops markup and undoes escapes, the second collapses space. "<p>a
  // &amp;<b>b</b></p>" first becomes " a & b" with two spaces after it, then "a & b".
  std::string text;
  std::size_t at = 0;
  while (at < html.size()) {
    if (html[at] == '<') {
      for (const char* hidden : {"script", "style", "title"}) {
        // Compares only the start of the tag's name, in lower case, so a tag with attributes
        // matches too. A '<' as the last character is fine: at + 1 is then the string's size,
        // which compare accepts.
        if (html.compare(at + 1, std::strlen(hidden), hidden) == 0) {
          const std::size_t end = html.find(std::string("</") + hidden, at);
          // Moves to the closing tag, which the search for '>' below then skips like any other.
          // Without a closing tag the rest of the document is dropped.
          at = end == std::string::npos ? html.size() : end;
          break;
        }
      }
      const std::size_t close = html.find('>', at);
      at = close == std::string::npos ? html.size() : close + 1;
      // Each tag leaves a space, so the text of neighbouring elements does not run together:
      // "<td>a</td><td>b</td>" reads "a b", not "ab".
      text += ' ';
      continue;
    }
    if (html[at] == '&') {
      bool decoded = false;
      for (auto [escape, plain] :
           {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}}) {
        // The decoded character goes straight to the output and is not read again: "&lt;" cannot
        // open a tag, and "&amp;lt;" becomes the text "&lt;".
        if (html.compare(at, std::strlen(escape), escape) == 0) {
          text += plain;
          at += std::strlen(escape);
          decoded = true;
          break;
        }
      }
      // An '&' that starts none of the five is copied below as an ordinary character.
      if (decoded) continue;
    }
    text += html[at++];
  }
  std::string collapsed;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    // Drops a space at the very start or after another one; a single space left at the end is
    // trimmed after the loop.
    if (space && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += space ? ' ' : c;
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

}  // namespace

HRESULT Core::NavigateToString(LPCWSTR html) {
  SIM_CALL("NavigateToString");
  if (html == nullptr) return call.Return(E_POINTER);
  Session* owner = &session();
  // The document stays with the session, so the task needs only the session pointer. A second call
  // replaces it, even if the first navigation has not started yet.
  owner->last_html = ToUtf8(html);
  call.Line()["html"] = owner->last_html;
  call.Line()["text"] = VisibleText(owner->last_html);
  // A navigation of its own, as the runtime's: starting (with a data address)
  // after the call has returned, then committed as the blank page.
  Post([owner] { StartNavigation(*owner, "data:text/html;charset=utf-8,(the page)", false, false, true); });
  return call.Return(S_OK);
}

// The current page again, as a navigation of its own (navigation starting
// first), as the runtime reloads.
HRESULT Core::Reload() {
  SIM_CALL("Reload");
  Session* owner = &session();
  call.Line()["uri"] = owner->current_url;
  // With no page yet there is nothing to load again: no navigation is posted, and the call still
  // succeeds.
  if (!owner->current_url.empty()) {
    // The address as it was at the call; another navigation may change current_url before the task
    // runs.
    std::string target = owner->current_url;
    Post([owner, target] { StartNavigation(*owner, target, false); });
  }
  return call.Return(S_OK);
}

HRESULT Core::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  SIM_CALL("AddScriptToExecuteOnDocumentCreated");
  if (script == nullptr) return call.Return(E_POINTER);
  std::string text = ToUtf8(script);
  call.Line()["script"] = text;
  call.Line()["handler"] = handler != nullptr;
  Session* owner = &session();
  // Kept whether or not there is a handler, which only matters for reporting the id.
  owner->document_scripts.push_back(text);
  if (handler != nullptr) {
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(handler);
    // The id is the list's size after the addition: "1" for the first script, "3" for the third.
    // It is worked out here and not in the task, or two calls in a row would both report the later
    // size.
    std::wstring id = std::to_wstring(owner->document_scripts.size());
    Post([owner, held, id] {
      HRESULT hr = held->Invoke(S_OK, id.c_str());
      owner->Trace({{"type", "invoked"},
                    {"handler", "AddScriptToExecuteOnDocumentCreatedCompleted"},
                    {"result", HexWord(static_cast<std::uint32_t>(hr))}});
    });
  }
  return call.Return(S_OK);
}

// The script is traced, not run. A test checks what the host sent, and the handler gets the same
// answer for every script.
HRESULT Core::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  SIM_CALL("ExecuteScript");
  if (script == nullptr) return call.Return(E_POINTER);
  call.Line()["script"] = ToUtf8(script);
  call.Line()["handler"] = handler != nullptr;
  if (handler != nullptr) {
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> held(handler);
    Session* owner = &session();
    Post([owner, held] {
      // The result is JSON text, so "null" is a valid answer that stands for no value.
      HRESULT hr = held->Invoke(S_OK, L"null");
      owner->Trace({{"type", "invoked"},
                    {"handler", "ExecuteScriptCompleted"},
                    {"result", HexWord(static_cast<std::uint32_t>(hr))}});
    });
  }
  return call.Return(S_OK);
}

HRESULT Core::PostWebMessageAsJson(LPCWSTR json) {
  SIM_CALL("PostWebMessageAsJson");
  if (json == nullptr) return call.Return(E_POINTER);
  const std::string text = ToUtf8(json);
  // Traced before the parse test, so text that is refused can still be seen.
  call.Line()["json"] = text;
  // The page receives parsed JSON: text that does not parse is refused.
  if (!Json::accept(text)) return call.Return(E_INVALIDARG);
  session().Show("posted to page: " + text);
  return call.Return(S_OK);
}

HRESULT Core::PostWebMessageAsString(LPCWSTR text) {
  SIM_CALL("PostWebMessageAsString");
  // Recorded separately, because the string alone would not show whether the host passed a null
  // pointer. The call is not refused for it.
  call.Line()["null"] = text == nullptr;
  std::string message = ToUtf8(text);
  call.Line()["string"] = message;
  session().Show("posted to page: " + message);
  return call.Return(S_OK);
}

// ---- ICoreWebView2Settings through Settings6 ----

namespace {
// The runtime's defaults: every setting on but password autosave.
BOOL DefaultSetting(const std::string& name) {
  // Names come without their get_ or put_ prefix. Any setting not named here is on until the host
  // puts a value.
  return name == "IsPasswordAutosaveEnabled" ? FALSE : TRUE;
}
}  // namespace

BOOL Settings::Current(const std::string& name) const {
  // Only settings that were put are in the map. It is searched with find because indexing would
  // add a missing name as FALSE and hide its default.
  const auto found = values_.find(name);
  return found != values_.end() ? found->second : DefaultSetting(name);
}

// Compared with FALSE and not with TRUE, since the value is kept as the host passed it and any
// value but 0 means on.
bool Settings::BuiltInErrorPageEnabled() const {
  return Current("IsBuiltInErrorPageEnabled") != FALSE;
}

bool Settings::ContextMenusEnabled() const {
  return Current("AreDefaultContextMenusEnabled") != FALSE;
}

HRESULT Settings::Get(const char* name, BOOL* value) {
  return GetValue(*this, (std::string("get_") + name).c_str(), Current(name), value);
}

HRESULT Settings::Put(const char* name, BOOL value) {
  SIM_CALL((std::string("put_") + name).c_str());
  // The whole value as passed, so a truth value other than 1 or 0 shows.
  call.Line()["value"] = value;
  // Kept under the bare name, the same key that Get and Current look up, so one entry serves both
  // the host's getter and the simulation.
  values_[name] = value;
  return call.Return(S_OK);
}

HRESULT Settings::get_UserAgent(LPWSTR* value) {
  return GetString(*this, "get_UserAgent", user_agent_, value);
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
  SIM_CALL("put_UserAgent");
  // Refused before anything changes, so the earlier user agent stays in force for get_UserAgent.
  if (value == nullptr) return call.Return(E_POINTER);
  user_agent_ = ToUtf8(value);
  call.Line()["string"] = user_agent_;
  return call.Return(S_OK);
}

}  // namespace sim
