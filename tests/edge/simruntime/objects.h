/*
 * Declares the COM objects a host meets when it runs against a simulated WebView2 runtime. The
 * host starts at the environment, which creates a controller; the controller hands out the browser
 * object, and that gives access to the settings and takes the event handlers. For an event, an
 * argument object carries the facts to the host's handler in public fields and brings the host's
 * answer back the same way. Several classes override Answers, so the script can make an object
 * look like one from an older runtime. Order matters in places: options count at creation, and a
 * notification accepts reports after it was marked handled.
 */
#pragma once

// The simulator's objects, each a C++ class on the runtime's interface from
// WebView2.h. Methods the simulator does not implement answer E_NOTIMPL with
// a trace line ("method":"(not implemented)" and the method's name).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wrl/client.h>

#include "com_object.h"

namespace sim {

class Controller;
class ControllerOptions;
class Core;
class Settings;

// The environment answers ICoreWebView2Environment through _10 (_10 creates
// controllers with options); the script's "environment10": false makes it a
// runtime older than _10, which still answers _2 to _9. Of _2 to _9 only the
// methods' slots exist: they answer E_NOTIMPL.
class Environment final : public Object<ICoreWebView2Environment10, ICoreWebView2Environment, ICoreWebView2Environment2,
                                        ICoreWebView2Environment3, ICoreWebView2Environment4, ICoreWebView2Environment5,
                                        ICoreWebView2Environment6, ICoreWebView2Environment7, ICoreWebView2Environment8,
                                        ICoreWebView2Environment9, ICoreWebView2Environment10> {
 public:
  // The label given to Object is the plain interface name, without a version number. It stays the
  // same whether the script lets the object answer _10 or not.
  explicit Environment(Session& session) : Object(session, "ICoreWebView2Environment") {}

  // The controller reaches the host through the completion handler, not through the return value,
  // as in WebView2 itself. A success code from this call therefore says nothing yet about the
  // controller.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  // By COM's rule a string handed out through an LPWSTR* belongs to the caller, who frees it with
  // CoTaskMemFree. A getter like this one must therefore allocate a new copy for each call and
  // must not hand out a pointer into a field. The same holds for the other string getters in these
  // classes.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  // This method belongs to _10, so a host that was refused that id cannot get here by
  // QueryInterface. It is left with CreateCoreWebView2Controller, which takes no options.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override;
  // The options arrive as the first ICoreWebView2ControllerOptions interface, which has no
  // background colour among its methods. The colour came with _3, so reading it takes more than
  // calls on this pointer's own type.
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerWithOptions(HWND parent, ICoreWebView2ControllerOptions* options,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;

  // The stubs leave their parameters unnamed and return at once, so an out pointer is not written.
  // After E_NOTIMPL the host's variable still holds what it held before the call, and a host that
  // skips the HRESULT check would use that old value.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return NotImplemented("CreateWebResourceResponse");
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return NotImplemented("add_NewBrowserVersionAvailable");
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return NotImplemented("remove_NewBrowserVersionAvailable");
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                                     ICoreWebView2WebResourceRequest**) override {
    return NotImplemented("CreateWebResourceRequest");
  }
  // The completion handler is not kept or called. The returned E_NOTIMPL is the one sign of the
  // outcome, so a host that waits for the callback without checking it would wait forever.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
    return NotImplemented("CreateCoreWebView2CompositionController");
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) override {
    return NotImplemented("CreateCoreWebView2PointerInfo");
  }
  HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override {
    return NotImplemented("GetAutomationProviderForWindow");
  }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler*,
                                                     EventRegistrationToken*) override {
    return NotImplemented("add_BrowserProcessExited");
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override {
    return NotImplemented("remove_BrowserProcessExited");
  }
  HRESULT STDMETHODCALLTYPE CreatePrintSettings(ICoreWebView2PrintSettings**) override {
    return NotImplemented("CreatePrintSettings");
  }
  HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR*) override { return NotImplemented("get_UserDataFolder"); }
  HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(ICoreWebView2ProcessInfosChangedEventHandler*,
                                                    EventRegistrationToken*) override {
    return NotImplemented("add_ProcessInfosChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken) override {
    return NotImplemented("remove_ProcessInfosChanged");
  }
  HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2ProcessInfoCollection**) override {
    return NotImplemented("GetProcessInfos");
  }
  HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND,
                                                  ICoreWebView2ContextMenuItem**) override {
    return NotImplemented("CreateContextMenuItem");
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(
      HWND, ICoreWebView2ControllerOptions*,
      ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
    return NotImplemented("CreateCoreWebView2CompositionControllerWithOptions");
  }

 protected:
  // Decides by interface id what the object admits to being. The C++ class has the _10 methods in
  // either case; refusing the id is what hides them. With "environment10": false, a request for
  // _10 is refused while one for _9 still succeeds.
  bool Answers(REFIID riid) const override;
};

// What a controller is created with (ICoreWebView2Environment10): the
// options object answers ControllerOptions through _3 (_3 carries the
// default background colour); the script's "controllerOptions3": false makes
// it a runtime older than _3. The environment reads the options when it is
// asked for the controller: a later put changes nothing of that controller.
class ControllerOptions final : public Object<ICoreWebView2ControllerOptions3, ICoreWebView2ControllerOptions,
                                              ICoreWebView2ControllerOptions2, ICoreWebView2ControllerOptions3> {
 public:
  explicit ControllerOptions(Session& session);
  // The override compiles because the base destructor is virtual. An options object destroyed
  // through a base pointer therefore still runs this destructor and frees its two strings.
  ~ControllerOptions() override;

  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_ScriptLocale(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ScriptLocale(LPCWSTR value) override;
  // Both colour methods belong to ICoreWebView2ControllerOptions3. Under "controllerOptions3":
  // false the host cannot obtain that interface, so background keeps its white default unless code
  // inside the simulator changes it.
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;

  // Held as narrow text although the interface speaks UTF-16, so the getter and the setter each
  // have to convert. It is empty until a name is put.
  std::string profile_name;
  // BOOL is an int, so a host may pass any non-zero value for true. Test such fields against
  // FALSE: a stored 2 means true but is not equal to TRUE, which is 1.
  BOOL in_private = FALSE;
  std::string script_locale;
  // A, R, G, B; white unless the host puts one, as a controller starts.
  COREWEBVIEW2_COLOR background{0xFF, 0xFF, 0xFF, 0xFF};

 protected:
  // With "controllerOptions3": false this refuses the id of _3 and still accepts the first
  // interface and _2. The profile name, private mode and script locale then remain usable, and the
  // colour is out of reach.
  bool Answers(REFIID riid) const override;
};

// Holds the window side of one browser: parent, position, visibility, zoom and background. The
// host's put_ calls and the simulator's own code meet in the public fields, so a new field needs a
// default that fits a controller no one has configured yet.
class Controller final : public Object<ICoreWebView2Controller2, ICoreWebView2Controller, ICoreWebView2Controller2> {
 public:
  Controller(Session& session, HWND parent);

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  // The token written here is the host's handle for the registration. It must be kept and passed
  // to remove_AcceleratorKeyPressed, since the handler pointer plays no part in removal.
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  // By COM's rule the pointer handed out carries a reference of its own, which the host has to
  // release. The browser object can therefore outlive the host's pointer to the controller, and
  // the other way round.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** core) override;
  // The two colour methods came with ICoreWebView2Controller2. If the script makes the runtime
  // older, the host cannot reach them, and a background set through the creation options is its
  // other way to choose a colour.
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;

  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override;
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override;
  // Touches neither bounds nor zoom, so a host cannot set the two in one step here. It has to call
  // put_Bounds and put_ZoomFactor one after the other.
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override {
    return NotImplemented("SetBoundsAndZoomFactor");
  }
  // No handler is stored and the token is left unwritten. A host that ignores the result and later
  // passes that token to the matching remove_ method gets E_NOTIMPL there as well.
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return NotImplemented("add_MoveFocusRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
    return NotImplemented("remove_MoveFocusRequested");
  }
  // GotFocus and LostFocus take the same handler type, so the compiler cannot notice when the two
  // are swapped. Whoever implements them must tell the events apart by method or event name, not
  // by the handler's type.
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return NotImplemented("add_GotFocus");
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override {
    return NotImplemented("remove_GotFocus");
  }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return NotImplemented("add_LostFocus");
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override {
    return NotImplemented("remove_LostFocus");
  }
  // The host cannot move a controller to another window through the interface: parent keeps the
  // value the constructor was given unless simulator code changes the field.
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return NotImplemented("put_ParentWindow"); }

  HWND parent = nullptr;
  // Value-initialised, so left, top, right and bottom are all 0 and the rectangle is empty until
  // the host puts one. A size computed before then is 0 by 0.
  RECT bounds{};
  // A controller counts as visible from the start, so a host that wants it hidden has to put
  // FALSE.
  BOOL visible = TRUE;
  // The page's zoom, and the one the host set, which a navigation returns to.
  double zoom = 1.0;
  // The two values differ after the page's zoom changes without the host. With default_zoom at
  // 1.25 and zoom at 1.5, the page shows at 150 percent until the next navigation, which brings
  // zoom back to 1.25. Merging the two fields would lose the value to return to.
  double default_zoom = 1.0;
  // A, R, G, B; white until the host puts one.
  COREWEBVIEW2_COLOR background{0xFF, 0xFF, 0xFF, 0xFF};

 protected:
  // A runtime older than Controller2 ({"controller2": false}) does not know its id.
  bool Answers(REFIID riid) const override;
};

// The browser answers ICoreWebView2 through _11 (the context menu event is
// _11's); the script's "coreWebView2_11": false makes it an older runtime
// that refuses _11 (and every later one); "coreWebView2_14": false one that
// refuses _12 and every later one (no certificate event); "coreWebView2_24":
// false one without notifications.
class Core final
    : public Object<ICoreWebView2_24, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4, ICoreWebView2_5,
                    ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9, ICoreWebView2_10,
                    ICoreWebView2_11, ICoreWebView2_12, ICoreWebView2_13, ICoreWebView2_14, ICoreWebView2_15,
                    ICoreWebView2_16, ICoreWebView2_17, ICoreWebView2_18, ICoreWebView2_19, ICoreWebView2_20,
                    ICoreWebView2_21, ICoreWebView2_22, ICoreWebView2_23, ICoreWebView2_24> {
 public:
  // The class derives from Object with _24 as the first argument, the newest interface of the
  // chain. Every method from ICoreWebView2 up to _24 therefore needs a body somewhere in this
  // class, or Core stays abstract and cannot be created.
  explicit Core(Session& session) : Object(session, "ICoreWebView2") {}

  // Hands out an interface pointer that the host must release. What the host puts there is later
  // read back by simulator code through ContextMenusEnabled and BuiltInErrorPageEnabled on the
  // Settings class.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  // A navigation is reported through events, so the result code is not the page's outcome. The
  // host learns that from the success flag and error status in NavigationCompleted.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  // Handlers for this event can refuse the navigation by putting Cancel on the arguments. The
  // registration is undone with the token, so the host must keep it for as long as it may want to
  // unregister.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  // The script is kept for later documents, and the outcome comes through the handler.
  // RemoveScriptToExecuteOnDocumentCreated answers E_NOTIMPL, so the host has no call to take back
  // a script it has added.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  // WebView2 gives the script's result to the handler as JSON text. A script that yields the
  // string ok is therefore reported with its quotes, as "ok", and one that yields 3 as 3.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  // The argument must already be JSON. To send the word hi with this method the host passes "hi"
  // with the quotes; with PostWebMessageAsString it passes the bare two letters.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  // Registration is provided here although the two filter methods further down answer E_NOTIMPL. A
  // host can listen for requests but cannot narrow them by address or resource kind.
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;

  // ContentLoading shares a navigation id with NavigationStarting and NavigationCompleted in
  // WebView2's model. That id is how a host ties the three events to one navigation when several
  // overlap.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return NotImplemented("add_SourceChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
    return NotImplemented("remove_SourceChanged");
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return NotImplemented("add_HistoryChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
    return NotImplemented("remove_HistoryChanged");
  }
  // Takes the same handler type as add_NavigationStarting but is a stub. A handler passed here by
  // mistake compiles, gets E_NOTIMPL and is not registered for the main document's navigation.
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken*) override {
    return NotImplemented("add_FrameNavigationStarting");
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
    return NotImplemented("remove_FrameNavigationStarting");
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                         EventRegistrationToken*) override {
    return NotImplemented("add_FrameNavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
    return NotImplemented("remove_FrameNavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return NotImplemented("add_ScriptDialogOpening");
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
    return NotImplemented("remove_ScriptDialogOpening");
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return NotImplemented("RemoveScriptToExecuteOnDocumentCreated");
  }
  // Neither the stream nor the handler is used: nothing is written and no completion follows. The
  // host has to treat the returned code as the final result.
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return NotImplemented("CapturePreview");
  }
  // The handler is dropped without a call, so no DevTools answer arrives.
  // CallDevToolsProtocolMethodForSession behaves the same way.
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return NotImplemented("CallDevToolsProtocolMethod");
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return NotImplemented("get_BrowserProcessId"); }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return NotImplemented("get_CanGoBack"); }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return NotImplemented("get_CanGoForward"); }
  HRESULT STDMETHODCALLTYPE GoBack() override { return NotImplemented("GoBack"); }
  HRESULT STDMETHODCALLTYPE GoForward() override { return NotImplemented("GoForward"); }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return NotImplemented("GetDevToolsProtocolEventReceiver");
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return NotImplemented("Stop"); }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return NotImplemented("add_DocumentTitleChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
    return NotImplemented("remove_DocumentTitleChanged");
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return NotImplemented("get_DocumentTitle"); }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
    return NotImplemented("AddHostObjectToScript");
  }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
    return NotImplemented("RemoveHostObjectFromScript");
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return NotImplemented("OpenDevToolsWindow"); }
  // The host registers here and then reads get_ContainsFullScreenElement from its handler, as the
  // event has no data of its own. For that to work, full_screen must hold the new value before the
  // handlers run.
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
  // Whether the page shows an element fullscreen.
  BOOL full_screen = FALSE;
  // The const on these by-value parameters follows the interface header. It is not part of the
  // function's type, so the override would match without it.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return NotImplemented("AddWebResourceRequestedFilter");
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return NotImplemented("RemoveWebResourceRequestedFilter");
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return NotImplemented("add_WindowCloseRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
    return NotImplemented("remove_WindowCloseRequested");
  }
  // ICoreWebView2_2
  HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler*,
                                                            EventRegistrationToken*) override {
    return NotImplemented("add_WebResourceResponseReceived");
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override {
    return NotImplemented("remove_WebResourceResponseReceived");
  }
  HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override {
    return NotImplemented("NavigateWithWebResourceRequest");
  }
  HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                 EventRegistrationToken*) override {
    return NotImplemented("add_DOMContentLoaded");
  }
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override {
    return NotImplemented("remove_DOMContentLoaded");
  }
  HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager**) override {
    return NotImplemented("get_CookieManager");
  }
  // A host cannot find its way back from the browser object to the environment. It needs to keep
  // the environment pointer it started with if it wants to create more controllers.
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment**) override {
    return NotImplemented("get_Environment");
  }
  // ICoreWebView2_3
  HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) override {
    return NotImplemented("TrySuspend");
  }
  HRESULT STDMETHODCALLTYPE Resume() override { return NotImplemented("Resume"); }
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) override { return NotImplemented("get_IsSuspended"); }
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR,
                                                              COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override {
    return NotImplemented("SetVirtualHostNameToFolderMapping");
  }
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override {
    return NotImplemented("ClearVirtualHostNameToFolderMapping");
  }
  // ICoreWebView2_4
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*) override {
    return NotImplemented("add_FrameCreated");
  }
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
    return NotImplemented("remove_FrameCreated");
  }
  // Downloads cannot be watched or stopped through this event: the handler is not stored, and the
  // host sees E_NOTIMPL when it registers.
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                 EventRegistrationToken*) override {
    return NotImplemented("add_DownloadStarting");
  }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override {
    return NotImplemented("remove_DownloadStarting");
  }
  // ICoreWebView2_5
  HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(ICoreWebView2ClientCertificateRequestedEventHandler*,
                                                           EventRegistrationToken*) override {
    return NotImplemented("add_ClientCertificateRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken) override {
    return NotImplemented("remove_ClientCertificateRequested");
  }
  // ICoreWebView2_6
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override { return NotImplemented("OpenTaskManagerWindow"); }
  // ICoreWebView2_7
  HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, ICoreWebView2PrintSettings*,
                                       ICoreWebView2PrintToPdfCompletedHandler*) override {
    return NotImplemented("PrintToPdf");
  }
  // ICoreWebView2_8
  HRESULT STDMETHODCALLTYPE add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return NotImplemented("add_IsMutedChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken) override {
    return NotImplemented("remove_IsMutedChanged");
  }
  // Mute state has no field behind it: the getter leaves the host's BOOL untouched and the setter
  // drops its value. A host must not read the variable after the failed get.
  HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) override { return NotImplemented("get_IsMuted"); }
  HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) override { return NotImplemented("put_IsMuted"); }
  HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                                                              EventRegistrationToken*) override {
    return NotImplemented("add_IsDocumentPlayingAudioChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken) override {
    return NotImplemented("remove_IsDocumentPlayingAudioChanged");
  }
  HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) override {
    return NotImplemented("get_IsDocumentPlayingAudio");
  }
  // ICoreWebView2_9
  HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
      ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*, EventRegistrationToken*) override {
    return NotImplemented("add_IsDefaultDownloadDialogOpenChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken) override {
    return NotImplemented("remove_IsDefaultDownloadDialogOpenChanged");
  }
  HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) override {
    return NotImplemented("get_IsDefaultDownloadDialogOpen");
  }
  HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override { return NotImplemented("OpenDefaultDownloadDialog"); }
  HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override {
    return NotImplemented("CloseDefaultDownloadDialog");
  }
  HRESULT STDMETHODCALLTYPE
  get_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*) override {
    return NotImplemented("get_DefaultDownloadDialogCornerAlignment");
  }
  HRESULT STDMETHODCALLTYPE
  put_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT) override {
    return NotImplemented("put_DefaultDownloadDialogCornerAlignment");
  }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) override {
    return NotImplemented("get_DefaultDownloadDialogMargin");
  }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) override {
    return NotImplemented("put_DefaultDownloadDialogMargin");
  }
  // ICoreWebView2_10
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler*,
                                                             EventRegistrationToken*) override {
    return NotImplemented("add_BasicAuthenticationRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken) override {
    return NotImplemented("remove_BasicAuthenticationRequested");
  }
  // ICoreWebView2_11
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
      LPCWSTR, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return NotImplemented("CallDevToolsProtocolMethodForSession");
  }
  // This is the _11 method the host needs in order to decide on a right-click. The other _11
  // method is a stub, so refusing _11 in the script mainly takes away this event and its removal.
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  // Expects the token that add_ContextMenuRequested wrote. A token belongs to the event it was
  // made for, so one from another add_ method must not be passed here.
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override;
  // ICoreWebView2_12 to _23, and _24 but for its notifications: E_NOTIMPL,
  // written from WebView2.h at build time (tests/support/gen_interface_stubs.py).
#include "core_stubs_12_to_24.inc"
  // ICoreWebView2_14
  HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler, EventRegistrationToken* token) override;
  // The generated fragment included above lands in the class body, so it must leave out the
  // methods written by hand here. A method present in both places does not compile, and one
  // missing from both leaves Core abstract. When a stub is turned into a real method, the
  // generator has to stop writing it.
  HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken token) override;
  // ICoreWebView2_24
  HRESULT STDMETHODCALLTYPE add_NotificationReceived(ICoreWebView2NotificationReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  // NotificationReceived is the one part of _24 written by hand. The notification that its
  // arguments carry has registrations of its own, for CloseRequested, which this call does not
  // touch.
  HRESULT STDMETHODCALLTYPE remove_NotificationReceived(EventRegistrationToken token) override;

 protected:
  // The three script switches cut the interface chain at different heights. With
  // "coreWebView2_11": false the newest id still answered is _10. With "coreWebView2_14": false it
  // is _11, so context menus stay while the certificate event goes. With "coreWebView2_24": false
  // the certificate event stays and the notification event goes.
  bool Answers(REFIID riid) const override;

 private:
  // Handler is deduced from the pointer, so one body serves the different event types, while the
  // event name tells apart events that share a handler type. The body is not in this class, and as
  // a template it must be visible in the source file where the add_ methods use it.
  template <typename Handler>
  HRESULT AddHandler(const char* method, const char* event, Handler* handler, EventRegistrationToken* token);
  // Needs no template, because the event name and the token identify the registration without the
  // handler's type. The event name has to be spelled exactly as in the matching AddHandler call,
  // or the registration will not be found.
  HRESULT RemoveHandler(const char* method, const char* event, EventRegistrationToken token);
};

// Every setting of Settings through Settings6: the truth values by name, the
// user agent as text.
class Settings final
    : public Object<ICoreWebView2Settings6, ICoreWebView2Settings, ICoreWebView2Settings2, ICoreWebView2Settings3,
                    ICoreWebView2Settings4, ICoreWebView2Settings5, ICoreWebView2Settings6> {
 public:
  // A new Settings object has an empty values_ map, which stands for a host that has changed
  // nothing. Defaults are not copied in, so a put value can still be told from an untouched one.
  explicit Settings(Session& session) : Object(session, "ICoreWebView2Settings") {}

// Writes one getter and one setter per setting. #name turns the macro's argument into text, so
// SIM_SETTING(IsStatusBarEnabled) gives get_IsStatusBarEnabled, which calls
// Get("IsStatusBarEnabled", value), and a matching put_. The name is thus both the interface's
// method name and the map key; a misspelt one fails to compile, because the override then matches
// nothing.
#define SIM_SETTING(name)                                      \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
    return Get(#name, value);                                  \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
    return Put(#name, value);                                  \
  }
  // The list has to cover the truth values of Settings through Settings6, since one left out would
  // leave its two methods pure and the class abstract. The user agent is missing from it because
  // it is text and has its own pair below.
  SIM_SETTING(IsScriptEnabled)
  SIM_SETTING(IsWebMessageEnabled)
  SIM_SETTING(AreDefaultScriptDialogsEnabled)
  SIM_SETTING(IsStatusBarEnabled)
  SIM_SETTING(AreDevToolsEnabled)
  SIM_SETTING(AreDefaultContextMenusEnabled)
  SIM_SETTING(AreHostObjectsAllowed)
  SIM_SETTING(IsZoomControlEnabled)
  SIM_SETTING(IsBuiltInErrorPageEnabled)
  SIM_SETTING(AreBrowserAcceleratorKeysEnabled)
  SIM_SETTING(IsPasswordAutosaveEnabled)
  SIM_SETTING(IsGeneralAutofillEnabled)
  SIM_SETTING(IsPinchZoomEnabled)
  SIM_SETTING(IsSwipeNavigationEnabled)
#undef SIM_SETTING
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
  // Replaces the whole text, so a host that wants to add to the user agent must first read it and
  // then put the longer string. It bypasses values_, which holds BOOLs.
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;

  // What the runtime would do on a right-click; not a host call.
  bool ContextMenusEnabled() const;
  // Lets the simulator ask whether a failed load may show the runtime's own error page. It is
  // const, so asking cannot change a setting, and it stays apart from
  // get_IsBuiltInErrorPageEnabled, which is the host's call.
  bool BuiltInErrorPageEnabled() const;

 private:
  // Shared body of the macro's getters. The name comes from the macro as a literal, so it is not
  // null and lives as long as the program; value is the host's pointer.
  HRESULT Get(const char* name, BOOL* value);
  // Shared body of the macro's setters. After put_AreDevToolsEnabled(FALSE) the name is
  // "AreDevToolsEnabled" and the value FALSE, and Current must give FALSE for that name from then
  // on, while other settings keep their defaults.
  HRESULT Put(const char* name, BOOL value);
  // The value the host put last, or the runtime's default for one it never put.
  BOOL Current(const std::string& name) const;
  // A missing key means "use the default" and is not the same as a stored FALSE. Look names up
  // with find: operator[] would insert a FALSE for an unknown name and so switch the setting off.
  // In the const method Current it would not even compile.
  std::map<std::string, BOOL> values_;
  // The value a host reads before it puts its own. Pages and hosts that check the user agent see
  // the word "simulated" at its end.
  std::string user_agent_ = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) simulated";
};

// Carries the one decision a host can make before a page loads. uri, the two flags and the id have
// no setter in the interface, so simulator code fills the fields directly before the handlers run;
// cancel goes the other way and has meaning once they have returned.
class NavigationStartingArgs final
    : public Object<ICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingArgs(Session& session) : Object(session, "ICoreWebView2NavigationStartingEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return NotImplemented("get_RequestHeaders");
  }

  std::string uri;
  BOOL user_initiated = FALSE;
  BOOL redirected = FALSE;
  BOOL cancel = FALSE;
  // 0 is a placeholder until the event is raised. Use the same number in the ContentLoading and
  // NavigationCompleted arguments of this navigation, or the host cannot match them.
  UINT64 navigation_id = 0;
};

// Reports how a navigation ended. A host gets both a flag and a status, and they have to agree, so
// code that raises a failure must set the two together.
class NavigationCompletedArgs final
    : public Object<ICoreWebView2NavigationCompletedEventArgs, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  explicit NavigationCompletedArgs(Session& session) : Object(session, "ICoreWebView2NavigationCompletedEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

  BOOL success = TRUE;
  // UNKNOWN goes with the default success of TRUE, where there is no error to name. Setting
  // success to FALSE alone would leave the host with a failure that has no cause.
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 navigation_id = 0;
};

// Tells the host that content is about to load for a navigation, and whether that content is an
// error page instead of the page asked for. error_page starts as FALSE, so raising the event for a
// failed load needs it set.
class ContentLoadingArgs final
    : public Object<ICoreWebView2ContentLoadingEventArgs, ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(Session& session) : Object(session, "ICoreWebView2ContentLoadingEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

  UINT64 navigation_id = 0;
  BOOL error_page = FALSE;
};

// Asks the host what to do with a window the page wants to open. put_NewWindow and GetDeferral are
// stubs, so the host cannot supply its own browser object or decide later: it answers with Handled
// before its handler returns.
class NewWindowArgs final
    : public Object<ICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(Session& session) : Object(session, "ICoreWebView2NewWindowRequestedEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return NotImplemented("put_NewWindow"); }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return NotImplemented("get_NewWindow"); }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return NotImplemented("GetDeferral"); }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
    return NotImplemented("get_WindowFeatures");
  }

  std::string uri;
  BOOL handled = FALSE;
  // TRUE here, unlike in NavigationStartingArgs, so a popup counts as the result of a user's
  // action unless the raising code says otherwise. A test of unrequested popups has to set it to
  // FALSE.
  BOOL user_initiated = TRUE;
};

// Carries one message from the page to the host in two forms. For the string hi, json is "hi" with
// its quotes and text is the bare hi; for the object {"a":1}, json holds that text and text stays
// unset.
class WebMessageArgs final
    : public Object<ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  explicit WebMessageArgs(Session& session) : Object(session, "ICoreWebView2WebMessageReceivedEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

  std::string source;
  std::string json;
  // The optional keeps an empty string message apart from a message that is not a string. Testing
  // text->empty() without has_value() first would read an absent value and is undefined behaviour.
  std::optional<std::string> text;  // set when the message is a string
};

// The arguments answer _2 (Handled) and _3 (SavesInProfile, TRUE until the
// host puts it); the script's "permissionArgs3": false makes them an older
// runtime's that refuse _3.
class PermissionArgs final
    : public Object<ICoreWebView2PermissionRequestedEventArgs3, ICoreWebView2PermissionRequestedEventArgs,
                    ICoreWebView2PermissionRequestedEventArgs2, ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  // Starts as an undecided request: state is DEFAULT, handled FALSE and the kind unknown. A
  // handler that does nothing leaves these as they are, which is how its silence can be told from
  // an allow or a deny.
  explicit PermissionArgs(Session& session) : Object(session, "ICoreWebView2PermissionRequestedEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) override;
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override;
  // Without a deferral the host cannot hold the request open while it asks the user. It has to put
  // its State before the handler returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return NotImplemented("GetDeferral"); }

  std::string uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  BOOL user_initiated = TRUE;
  // DEFAULT is neither allow nor deny: in WebView2 it leaves the decision to the runtime's normal
  // handling. Code that reads the answer has to treat it as a third case.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled = FALSE;
  BOOL saves_in_profile = TRUE;

 protected:
  // With "permissionArgs3": false the id of _3 is refused while _2 is still accepted. The host can
  // then put Handled but has no way to put SavesInProfile, so saves_in_profile stays TRUE.
  bool Answers(REFIID riid) const override;
};

// Describes a page's request for a resource, for reading only: the setters, the body and the
// headers are stubs, so a host can inspect the address and method but cannot rewrite the request.
class Request final : public Object<ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(Session& session) : Object(session, "ICoreWebView2WebResourceRequest") {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return NotImplemented("put_Uri"); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return NotImplemented("put_Method"); }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return NotImplemented("get_Content"); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return NotImplemented("put_Content"); }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override {
    return NotImplemented("get_Headers");
  }

  std::string uri;
  // A raised request is a GET unless the raising code sets another method, so uri is the field
  // that has to be filled.
  std::string method = "GET";
};

class ResourceArgs final
    : public Object<ICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // In the initializer the outer request is the member and the inner one the parameter. The
  // parameter is moved from, so code added to the constructor's body should use this->request, as
  // the plain name still means the emptied parameter.
  ResourceArgs(Session& session, Ref<Request> request)
      : Object(session, "ICoreWebView2WebResourceRequestedEventArgs"), request(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override {
    return NotImplemented("get_Response");
  }
  // A host cannot answer a request with its own content: the response is ignored, and the
  // environment's CreateWebResourceResponse is a stub too, so there is none to pass.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse*) override {
    return NotImplemented("put_Response");
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return NotImplemented("GetDeferral"); }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override {
    return NotImplemented("get_ResourceContext");
  }

  Ref<Request> request;
};

class ProcessFailedArgs final
    : public Object<ICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(Session& session) : Object(session, "ICoreWebView2ProcessFailedEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override;

  // A failure is the browser process ending unless the raising code picks another kind. For a
  // renderer's end the field has to be set first, or the host would react to the wrong event.
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
};

// Asks the host what to do about a certificate error. get_ServerCertificate is a stub, so the host
// decides from the status and the address alone, and puts its Action before the handler returns
// because there is no deferral.
class CertificateErrorArgs final : public Object<ICoreWebView2ServerCertificateErrorDetectedEventArgs,
                                                 ICoreWebView2ServerCertificateErrorDetectedEventArgs> {
 public:
  explicit CertificateErrorArgs(Session& session)
      : Object(session, "ICoreWebView2ServerCertificateErrorDetectedEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
  HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_ServerCertificate(ICoreWebView2Certificate**) override {
    return NotImplemented("get_ServerCertificate");
  }
  HRESULT STDMETHODCALLTYPE get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* value) override;
  HRESULT STDMETHODCALLTYPE put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return NotImplemented("GetDeferral"); }

  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  std::string uri;
  // DEFAULT means the host has not chosen, and the runtime then handles the error as it normally
  // would. It must stay distinct from an explicit choice to continue or cancel.
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};

// Offers one key event to the host before the page gets it. The host's answer is handled: TRUE
// claims the key, while FALSE, the starting value, leaves it to the browser.
class KeyArgs final
    : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs, ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  explicit KeyArgs(Session& session) : Object(session, "ICoreWebView2AcceleratorKeyPressedEventArgs") {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override;
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override;
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override;
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;

  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT virtual_key = 0;
  INT lparam = 0;
  // Value-initialised, so the repeat count, scan code and flags are all zero. The same facts are
  // packed into lparam as Windows does it, so code that sets one field should set the other to
  // match.
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  BOOL handled = FALSE;
};

// The item and the list refer to each other: an item may own a list, and a list holds items.
// Declaring the name here is enough for the Ref member below, and the full definition follows the
// item's.
class ContextMenuItems;

// One item of a context menu: its name is what the host decides on; a
// submenu's items are its children.
class ContextMenuItem final : public Object<ICoreWebView2ContextMenuItem, ICoreWebView2ContextMenuItem> {
 public:
  // The parameter is called item_name so that it does not hide the member name. children is not
  // set here and so starts null; a submenu has to be given its list after construction.
  ContextMenuItem(Session& session, std::string item_name, INT32 command_id)
      : Object(session, "ICoreWebView2ContextMenuItem"), name(std::move(item_name)), command(command_id) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR*) override { return NotImplemented("get_Label"); }
  HRESULT STDMETHODCALLTYPE get_CommandId(INT32* value) override;
  HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR*) override {
    return NotImplemented("get_ShortcutKeyDescription");
  }
  HRESULT STDMETHODCALLTYPE get_Icon(IStream**) override { return NotImplemented("get_Icon"); }
  // The item stores no kind of its own. children is the field that separates a submenu from a
  // command, so a further kind, such as a separator, would need a way to be recorded.
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override;
  HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL) override { return NotImplemented("put_IsEnabled"); }
  HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL*) override { return NotImplemented("get_IsEnabled"); }
  HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL) override { return NotImplemented("put_IsChecked"); }
  HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL*) override { return NotImplemented("get_IsChecked"); }
  // For a command item children is null, so code here and in callers has to allow for having no
  // list to hand out.
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** value) override;
  HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler*,
                                                   EventRegistrationToken*) override {
    return NotImplemented("add_CustomItemSelected");
  }
  HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken) override {
    return NotImplemented("remove_CustomItemSelected");
  }

  std::string name;
  INT32 command;
  // Null for a command item.
  Ref<ContextMenuItems> children;
};

// The menu's items, in order; what the host removes is gone from the menu.
class ContextMenuItems final
    : public Object<ICoreWebView2ContextMenuItemCollection, ICoreWebView2ContextMenuItemCollection> {
 public:
  explicit ContextMenuItems(Session& session) : Object(session, "ICoreWebView2ContextMenuItemCollection") {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override;
  // Valid indexes run from 0 to items.size() - 1. On an empty list there is none, and items.size()
  // - 1 must not be computed as a bound, because the unsigned 0 would wrap to a huge number.
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) override;
  // Removal moves the later items down by one. In a list A, B, C, removing index 0 puts B at 0 and
  // C at 1, so a loop that then goes on to index 1 skips B. Walking from the last index to the
  // first avoids this.
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override;
  HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32, ICoreWebView2ContextMenuItem*) override {
    return NotImplemented("InsertValueAtIndex");
  }

  std::vector<Ref<ContextMenuItem>> items;
};

class ContextMenuArgs final
    : public Object<ICoreWebView2ContextMenuRequestedEventArgs, ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  // Takes over the caller's Ref by moving it. Code that raises the event and wants to see which
  // items the host left must keep a Ref of its own or read items from these arguments.
  ContextMenuArgs(Session& session, Ref<ContextMenuItems> menu)
      : Object(session, "ICoreWebView2ContextMenuRequestedEventArgs"), items(std::move(menu)) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override;
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget**) override {
    return NotImplemented("get_ContextMenuTarget");
  }
  HRESULT STDMETHODCALLTYPE get_Location(POINT*) override { return NotImplemented("get_Location"); }
  // The host cannot pick a command itself. Its means of shaping the menu here are removing items
  // from the list and putting Handled, which in WebView2 suppresses the default menu.
  HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32) override { return NotImplemented("put_SelectedCommandId"); }
  HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32*) override { return NotImplemented("get_SelectedCommandId"); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return NotImplemented("GetDeferral"); }

  Ref<ContextMenuItems> items;
  BOOL handled = FALSE;
};

}  // namespace sim

namespace sim {

// A page's web notification (ICoreWebView2_24's NotificationReceived), with
// the runtime's order rules: each Report* fails with
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE) until the arguments' Handled was
// put TRUE, and ReportClicked also until ReportShown; once the page that made
// it has gone with its renderer, every Report* fails the same way, its
// trace line marked "dead".
class Notification final : public Object<ICoreWebView2Notification, ICoreWebView2Notification> {
 public:
  explicit Notification(Session& session) : Object(session, "ICoreWebView2Notification") {}
  // Stores the host's handler under a new token in close_handlers. This is a registration on one
  // notification, so a host that wants to hear of closing has to add it again for each
  // notification it receives.
  HRESULT STDMETHODCALLTYPE add_CloseRequested(ICoreWebView2NotificationCloseRequestedEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_CloseRequested(EventRegistrationToken token) override;
  // Needs Handled but no earlier report. Before that it fails with 0x8007139F, which is
  // ERROR_INVALID_STATE, 5023 or 0x139F, in HRESULT form.
  HRESULT STDMETHODCALLTYPE ReportShown() override;
  // Has the strictest condition. After put_Handled(TRUE) alone it still fails; once ReportShown
  // has succeeded it succeeds, until the page's renderer is gone.
  HRESULT STDMETHODCALLTYPE ReportClicked() override;
  // Does not depend on ReportShown, so a host may close a notification that it never displayed,
  // provided it was marked handled.
  HRESULT STDMETHODCALLTYPE ReportClosed() override;
  HRESULT STDMETHODCALLTYPE get_Body(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Title(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Tag(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Direction(COREWEBVIEW2_TEXT_DIRECTION_KIND*) override {
    return NotImplemented("get_Direction");
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR*) override { return NotImplemented("get_Language"); }
  HRESULT STDMETHODCALLTYPE get_IconUri(LPWSTR*) override { return NotImplemented("get_IconUri"); }
  HRESULT STDMETHODCALLTYPE get_BadgeUri(LPWSTR*) override { return NotImplemented("get_BadgeUri"); }
  HRESULT STDMETHODCALLTYPE get_BodyImageUri(LPWSTR*) override { return NotImplemented("get_BodyImageUri"); }
  HRESULT STDMETHODCALLTYPE get_ShouldRenotify(BOOL*) override { return NotImplemented("get_ShouldRenotify"); }
  HRESULT STDMETHODCALLTYPE get_RequiresInteraction(BOOL*) override {
    return NotImplemented("get_RequiresInteraction");
  }
  HRESULT STDMETHODCALLTYPE get_IsSilent(BOOL*) override { return NotImplemented("get_IsSilent"); }
  HRESULT STDMETHODCALLTYPE get_Timestamp(double*) override { return NotImplemented("get_Timestamp"); }
  HRESULT STDMETHODCALLTYPE GetVibrationPattern(UINT32*, UINT64**) override {
    return NotImplemented("GetVibrationPattern");
  }

  // The page calls close(): CloseRequested to the host's handlers.
  void RaiseCloseRequested();

  std::string title, body, tag;
  // Lives on the notification although the host puts it through the arguments. The Report* methods
  // check it, and they can be called long after the arguments object has been released.
  BOOL handled = FALSE;
  bool shown = false;
  // Overrides the other two flags: once it is set, a notification that was handled and shown still
  // refuses reports. The object itself stays valid for as long as the host holds a reference.
  bool dead = false;
  // Counts the reports by kind, so a test can tell one report from a repeated one. The bool shown
  // cannot do that, as it looks the same after one ReportShown and after two.
  int shown_reports = 0, clicked_reports = 0, closed_reports = 0;
  // The host's CloseRequested handlers, by token, from add_ to remove_.
  std::vector<std::pair<std::int64_t, Microsoft::WRL::ComPtr<IUnknown>>> close_handlers;

 private:
  // One body applies the state rules for the three reports. needs_shown is the extra condition
  // that belongs to ReportClicked, and count is a reference so that the caller chooses which of
  // the three counters is meant. Keep the checks for dead and handled in here, or the reports
  // could drift apart.
  HRESULT Report(const char* method, bool needs_shown, int& count);
};

// Delivers a new notification together with the origin of the page that made it. There is no
// handled field here: the flag is on the Notification, so both Handled methods work through the
// Ref.
class NotificationArgs final
    : public Object<ICoreWebView2NotificationReceivedEventArgs, ICoreWebView2NotificationReceivedEventArgs> {
 public:
  NotificationArgs(Session& session, Ref<Notification> made)
      : Object(session, "ICoreWebView2NotificationReceivedEventArgs"), notification(std::move(made)) {}
  HRESULT STDMETHODCALLTYPE get_SenderOrigin(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Notification(ICoreWebView2Notification** value) override;
  // Has to reach the notification's own flag, because that is what unlocks its Report* methods.
  // Without a deferral the host does this inside its handler and may report later.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return NotImplemented("GetDeferral"); }

  std::string origin;
  Ref<Notification> notification;
};

// The page's `new Notification(...)` ("notification" page event) and its
// close() ("closeNotification"), and the renderer's end for the page's
// notifications (notifications.cpp).
void RaiseNotification(Session& session, const Json& event);
// Starts the page's side of closing, which ends in RaiseCloseRequested on the notification
// concerned. It asks the host to take the notification down and is separate from ReportClosed,
// which the host calls itself.
void RaiseNotificationClose(Session& session, const Json& event);
// Takes no event because it applies to the page's notifications as a group. It has to run when the
// renderer ends, since otherwise later Report* calls would still succeed for a page that no longer
// exists.
void EndPageNotifications(Session& session);

}  // namespace sim
