// The environment, controller, browser and settings objects. Each call is
// admitted first (the owning thread only; nothing but the refusal once the
// browser process has gone), then handed to the browser.

#include "standin.h"

#include <algorithm>

namespace standin {

namespace {

// Stores a handler under a new token in the table of one event. The checks come before next_token
// is touched, so a refused call uses up no number and leaves both the table and *token unchanged.
// Registering the same handler twice gives two entries, each with its own token and its own
// removal.
template <typename Handler>
HRESULT Register(Browser& browser, Browser::Handlers<Handler>& handlers, Handler* handler,
                 EventRegistrationToken* token) {
  STANDIN_ADMIT(browser);
  if (token == nullptr) return E_POINTER;
  if (handler == nullptr) return E_INVALIDARG;
  // The counter belongs to the browser and is shared by all events, silent ones included, so no
  // two registrations get equal tokens. If it stands at 5, this handler is filed under 5 and the
  // next registration, for whatever event, gets 6.
  const std::int64_t value = browser.next_token++;
  handlers.registered[value] = handler;
  token->value = value;
  return S_OK;
}

// Erasing by key makes removal idempotent: an unknown or already removed token, or one issued for
// another event's table, changes nothing and still gives S_OK.
template <typename Handler>
HRESULT Unregister(Browser& browser, Browser::Handlers<Handler>& handlers, EventRegistrationToken token) {
  STANDIN_ADMIT(browser);
  handlers.registered.erase(token.value);
  return S_OK;
}

// Registration for events the stand-in never raises.
HRESULT RegisterSilent(Browser& browser, IUnknown* handler, EventRegistrationToken* token) {
  STANDIN_ADMIT(browser);
  if (token == nullptr) return E_POINTER;
  if (handler == nullptr) return E_INVALIDARG;
  const std::int64_t value = browser.next_token++;
  browser.silent_handlers[value] = handler;
  token->value = value;
  return S_OK;
}

// All silent events share one table keyed by token alone, with no record of which event an entry
// came from. Tokens are unique across the browser, so one token can't match two entries.
HRESULT UnregisterSilent(Browser& browser, EventRegistrationToken token) {
  STANDIN_ADMIT(browser);
  browser.silent_handlers.erase(token.value);
  return S_OK;
}

// String counterpart for the getters below. The null check is done here, which is why get_Source,
// get_DocumentTitle and get_BrowserVersionString have none of their own; they must admit the call
// first.
HRESULT PutString(wchar_t** out, const std::string& text) {
  if (out == nullptr) return E_POINTER;
  *out = TaskString(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

class SettingsObject final : public ComObject<ICoreWebView2Settings> {
 public:
  explicit SettingsObject(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {}

// Generates one getter and setter pair. The setter stores the field before running apply, because
// the apply expressions read that field: the other order would send the browser the previous
// value. Nothing compares old and new, so setting the same value again calls the browser again.
#define STANDIN_FLAG(name, field, apply)                       \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
    STANDIN_ADMIT(*browser_);                                  \
    if (value == nullptr) return E_POINTER;                    \
    *value = field ? TRUE : FALSE;                             \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
    STANDIN_ADMIT(*browser_);                                  \
    field = value != FALSE;                                    \
    apply;                                                     \
    return S_OK;                                               \
  }

  STANDIN_FLAG(IsScriptEnabled, script_, browser_->SetScriptEnabled(script_))
  STANDIN_FLAG(IsWebMessageEnabled, web_message_, browser_->SetWebMessageEnabled(web_message_))
  STANDIN_FLAG(AreDefaultScriptDialogsEnabled, dialogs_, (void)0)
  STANDIN_FLAG(IsStatusBarEnabled, status_bar_, (void)0)
  STANDIN_FLAG(AreDevToolsEnabled, dev_tools_, (void)0)
  STANDIN_FLAG(AreDefaultContextMenusEnabled, context_menus_, (void)0)
  STANDIN_FLAG(AreHostObjectsAllowed, host_objects_, (void)0)
  STANDIN_FLAG(IsZoomControlEnabled, zoom_control_, (void)0)
  STANDIN_FLAG(IsBuiltInErrorPageEnabled, error_page_, browser_->SetErrorPageEnabled(error_page_))
#undef STANDIN_FLAG

 private:
  // Shared ownership lets a host keep the settings after releasing the view: calls still reach a
  // live Browser, whose Admit decides whether to refuse them.
  std::shared_ptr<Browser> browser_;
  // Everything starts enabled, and the constructor doesn't push these values to the browser. The
  // browser's own starting state for script and web messages therefore has to agree with true.
  bool script_ = true, web_message_ = true, dialogs_ = true, status_bar_ = true, dev_tools_ = true,
       context_menus_ = true, host_objects_ = true, zoom_control_ = true, error_page_ = true;
};

// ICoreWebView2 through ICoreWebView2_24, as a runtime of this SDK answers;
// what the stand-in does not do answers E_NOTIMPL (the generated stubs).
class WebViewObject final
    : public ComObject<ICoreWebView2_24, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4,
                       ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9,
                       ICoreWebView2_10, ICoreWebView2_11, ICoreWebView2_12, ICoreWebView2_13, ICoreWebView2_14,
                       ICoreWebView2_15, ICoreWebView2_16, ICoreWebView2_17, ICoreWebView2_18, ICoreWebView2_19,
                       ICoreWebView2_20, ICoreWebView2_21, ICoreWebView2_22, ICoreWebView2_23> {
 public:
  // The parameter has been moved from by the time the body runs, so the body must use browser_.
  // Here the view makes itself known to the browser and creates its one settings object.
  explicit WebViewObject(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {
    browser_->webview = this;
    settings_ = Adopt<ICoreWebView2Settings>(new SettingsObject(browser_));
  }
  ~WebViewObject() override {
    // Clears the back pointer only if it still refers to this object. If a newer view has
    // registered itself meanwhile, the old one's late destruction mustn't wipe out the newer
    // entry.
    if (browser_->webview == this) browser_->webview = nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    STANDIN_ADMIT(*browser_);
    if (settings == nullptr) return E_POINTER;
    return settings_.CopyTo(settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    STANDIN_ADMIT(*browser_);
    return PutString(uri, browser_->url());
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    STANDIN_ADMIT(*browser_);
    if (uri == nullptr) return E_INVALIDARG;
    return browser_->Navigate(ToUtf8(uri), false);
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    STANDIN_ADMIT(*browser_);
    if (html == nullptr) return E_INVALIDARG;
    return browser_->Navigate(ToUtf8(html), true);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return Register(*browser_, browser_->navigation_starting, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->navigation_starting, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return Register(*browser_, browser_->content_loading, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->content_loading, token);
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return Register(*browser_, browser_->navigation_completed, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->navigation_completed, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                         EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return Register(*browser_, browser_->permission_requested, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->permission_requested, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return Register(*browser_, browser_->process_failed, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->process_failed, token);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    STANDIN_ADMIT(*browser_);
    if (script == nullptr) return E_INVALIDARG;
    return browser_->AddDocumentScript(ToUtf8(script), handler);
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    STANDIN_ADMIT(*browser_);
    if (id == nullptr) return E_INVALIDARG;
    return browser_->RemoveDocumentScript(ToUtf8(id));
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    STANDIN_ADMIT(*browser_);
    if (script == nullptr) return E_INVALIDARG;
    return browser_->ExecuteScript(ToUtf8(script), handler);
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    STANDIN_ADMIT(*browser_);
    return browser_->Reload();
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    STANDIN_ADMIT(*browser_);
    if (json == nullptr) return E_INVALIDARG;
    const std::string text = ToUtf8(json);
    if (Json::parse(text, nullptr, false).is_discarded()) return E_INVALIDARG;
    return browser_->PostWebMessage(text);
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    STANDIN_ADMIT(*browser_);
    if (text == nullptr) return E_INVALIDARG;
    return browser_->PostWebMessage(Json(ToUtf8(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return Register(*browser_, browser_->web_message_received, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->web_message_received, token);
  }
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
    STANDIN_ADMIT(*browser_);
    if (value == nullptr) return E_POINTER;
    *value = 0;  // a Linux process: no Windows process id to give
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override {
    STANDIN_ADMIT(*browser_);
    if (value == nullptr) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override {
    STANDIN_ADMIT(*browser_);
    if (value == nullptr) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoBack() override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GoForward() override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver** receiver) override {
    STANDIN_ADMIT(*browser_);
    if (receiver != nullptr) *receiver = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    STANDIN_ADMIT(*browser_);
    return browser_->Stop();
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return Register(*browser_, browser_->new_window_requested, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->new_window_requested, token);
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return Register(*browser_, browser_->title_changed, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->title_changed, token);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    STANDIN_ADMIT(*browser_);
    return PutString(title, browser_->title());
  }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
    STANDIN_ADMIT(*browser_);
    if (value == nullptr) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }

  // ICoreWebView2_11: headless Chromium opens no context menu to ask about.
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  // ICoreWebView2_14
  HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler, EventRegistrationToken* token) override {
    return Register(*browser_, browser_->certificate_error, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->certificate_error, token);
  }
  // ALWAYS_ALLOW is never taken (put_Action refuses it), so there is nothing
  // remembered to clear.
  HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(
      ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler* handler) override {
    STANDIN_ADMIT(*browser_);
    if (handler == nullptr) return E_POINTER;
    ComPtr<ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler> kept = handler;
    browser_->Post([kept] { kept->Invoke(S_OK); });
    return S_OK;
  }
  // ICoreWebView2_24
  HRESULT STDMETHODCALLTYPE add_NotificationReceived(ICoreWebView2NotificationReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return Register(*browser_, browser_->notification_received, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NotificationReceived(EventRegistrationToken token) override {
    return Unregister(*browser_, browser_->notification_received, token);
  }

#include "webview_stubs_2_to_24.inc"

 private:
  // What a generated stub answers: the call is admitted like any other
  // (wrong thread, closed browser), then not supported.
  HRESULT NotImplemented(const char*) {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }

  std::shared_ptr<Browser> browser_;
  // Created in the constructor and held for the view's whole life, so get_Settings has no empty
  // case to handle.
  ComPtr<ICoreWebView2Settings> settings_;
};

// The window-facing object: visibility, bounds, focus, background and closing go to the shared
// Browser, while the page is reached through the view it owns. It implements both controller
// versions, since the background colour belongs to the second. The view is created with the
// controller, so a host holding a controller can get one as long as calls are admitted.
class ControllerObject final : public ComObject<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  explicit ControllerObject(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {
    // The controller registers itself before creating the view, whose constructor registers in the
    // browser in turn. After this constructor both back pointers are set.
    browser_->controller = this;
    webview_ = Adopt<ICoreWebView2>(new WebViewObject(browser_));
  }
  ~ControllerObject() override {
    // Same guard as in the view: only this controller's own entry is cleared. The body runs before
    // the members are released, so the browser has let go of the controller before webview_ drops
    // its reference. A host still holding the view keeps that alive on its own.
    if (browser_->controller == this) browser_->controller = nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    STANDIN_ADMIT(*browser_);
    if (visible == nullptr) return E_POINTER;
    *visible = browser_->visible() ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    STANDIN_ADMIT(*browser_);
    browser_->SetVisible(visible != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    STANDIN_ADMIT(*browser_);
    if (bounds == nullptr) return E_POINTER;
    *bounds = browser_->bounds();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    STANDIN_ADMIT(*browser_);
    browser_->SetBounds(bounds);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override {
    STANDIN_ADMIT(*browser_);
    // Constant to match put_ZoomFactor, which accepts no factor but 1.0, so a host reads back what
    // it was able to set.
    if (zoom == nullptr) return E_POINTER;
    *zoom = 1.0;
    return S_OK;
  }
  // Chromium's zoom is not reachable over the protocol: 100% is what the
  // page has, so setting it is done; any other factor is not supported.
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    STANDIN_ADMIT(*browser_);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // rejected too. Thus 0, -1 and NaN give E_INVALIDARG, 1.0 gives S_OK, and 1.5 is a valid
    // request answered with E_NOTIMPL.
    if (!(zoom > 0)) return E_INVALIDARG;
    return zoom == 1.0 ? S_OK : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
    STANDIN_ADMIT(*browser_);
    // The zoom is tested before the bounds are applied, so a refused call changes nothing and the
    // host never ends up with half of its request done. Any factor but 1.0 gets E_NOTIMPL here,
    // including 0 and negative values.
    if (zoom != 1.0) return E_NOTIMPL;
    browser_->SetBounds(bounds);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    STANDIN_ADMIT(*browser_);
    // The accepted reasons are programmatic, next and previous; a value beyond previous is an
    // invalid argument. The reason isn't passed on, so all three give focus in the same way, with
    // no choice of first or last element.
    if (reason > COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) return E_INVALIDARG;
    browser_->MoveFocus();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                         EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                          EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    STANDIN_ADMIT(*browser_);
    if (parent == nullptr) return E_POINTER;
    *parent = browser_->parent();
    return S_OK;
  }
  // Reparenting is refused and nothing is stored, so get_ParentWindow goes on reporting the window
  // the browser already has.
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override {
    STANDIN_ADMIT(*browser_);
    return E_NOTIMPL;
  }
  // Accepted without action, so hosts that call it on every window move get S_OK and not an error.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    STANDIN_ADMIT(*browser_);
    return S_OK;
  }
  // Closes the browser side only. This object and its view live on until their last references are
  // released, and later calls on them go through Admit as before.
  HRESULT STDMETHODCALLTYPE Close() override {
    STANDIN_ADMIT(*browser_);
    browser_->CloseController();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** core) override {
    STANDIN_ADMIT(*browser_);
    if (core == nullptr) return E_POINTER;
    // Adds a reference for the caller. Repeated calls return the same view, so handlers registered
    // through one pointer can be removed through another.
    return webview_.CopyTo(core);
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    STANDIN_ADMIT(*browser_);
    if (color == nullptr) return E_POINTER;
    *color = browser_->background();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    STANDIN_ADMIT(*browser_);
    // Unlike the bounds and visibility setters, this one returns the browser's own result, so a
    // colour it refuses is reported to the host.
    return browser_->SetBackground(color);
  }

 private:
  // Declared before webview_ and so destroyed after it. The view also holds its own share of the
  // Browser, as does the settings object.
  std::shared_ptr<Browser> browser_;
  ComPtr<ICoreWebView2> webview_;
};

// Read when a controller is asked for with them (Environment10); the
// defaults are the runtime's: the default profile, not private, the system's
// locale, white.
class ControllerOptionsObject final : public ComObject<ICoreWebView2ControllerOptions3, ICoreWebView2ControllerOptions,
                                                       ICoreWebView2ControllerOptions2> {
 public:
  explicit ControllerOptionsObject(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {
    browser_->controller_options.push_back(Key());
  }
  ~ControllerOptionsObject() override {
    auto& made = browser_->controller_options;
    made.erase(std::remove(made.begin(), made.end(), Key()), made.end());
  }
  const void* Key() const { return static_cast<const ICoreWebView2ControllerOptions*>(this); }

  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override {
    STANDIN_ADMIT(*browser_);
    return PutString(value, profile_name_);
  }
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override { return Take(value, profile_name_); }
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override { return Give(in_private_, value); }
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    STANDIN_ADMIT(*browser_);
    in_private_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ScriptLocale(LPWSTR* value) override {
    STANDIN_ADMIT(*browser_);
    return PutString(value, script_locale_);
  }
  HRESULT STDMETHODCALLTYPE put_ScriptLocale(LPCWSTR value) override { return Take(value, script_locale_); }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
    return Give(background_, value);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    STANDIN_ADMIT(*browser_);
    // As the controller's own: opaque or fully transparent only.
    if (value.A != 0 && value.A != 255) return E_INVALIDARG;
    background_ = value;
    return S_OK;
  }

  COREWEBVIEW2_COLOR background() const { return background_; }

 private:
  HRESULT Take(LPCWSTR value, std::string& field) {
    STANDIN_ADMIT(*browser_);
    if (value == nullptr) return E_INVALIDARG;
    field = ToUtf8(value);
    return S_OK;
  }
  template <typename T>
  HRESULT Give(T value, T* out) {
    STANDIN_ADMIT(*browser_);
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }

  std::shared_ptr<Browser> browser_;
  std::string profile_name_;
  BOOL in_private_ = FALSE;
  std::string script_locale_;
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

// Environment through Environment10: of _2 to _9 only the slots (E_NOTIMPL);
// _10 makes controller options and creates a controller with them.
class EnvironmentObject final
    : public ComObject<ICoreWebView2Environment10, ICoreWebView2Environment, ICoreWebView2Environment2,
                       ICoreWebView2Environment3, ICoreWebView2Environment4, ICoreWebView2Environment5,
                       ICoreWebView2Environment6, ICoreWebView2Environment7, ICoreWebView2Environment8,
                       ICoreWebView2Environment9> {
 public:
  explicit EnvironmentObject(std::shared_ptr<Browser> browser) : browser_(std::move(browser)) {
    browser_->environment = this;
  }
  ~EnvironmentObject() override {
    // Leaves the entry alone if another environment object has since registered with the same
    // Browser.
    if (browser_->environment == this) browser_->environment = nullptr;
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    STANDIN_ADMIT(*browser_);
    if (handler == nullptr) return E_POINTER;
    return browser_->CreateController(parent, handler);
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    STANDIN_ADMIT(*browser_);
    if (options == nullptr) return E_POINTER;
    *options = new ControllerOptionsObject(browser_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerWithOptions(HWND parent, ICoreWebView2ControllerOptions* options,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    STANDIN_ADMIT(*browser_);
    if (handler == nullptr) return E_POINTER;
    // Only this browser's own options, read now.
    const auto& made = browser_->controller_options;
    if (options == nullptr || std::find(made.begin(), made.end(), options) == made.end()) return E_INVALIDARG;
    const auto* ours = static_cast<const ControllerOptionsObject*>(
        static_cast<ICoreWebView2ControllerOptions3*>(static_cast<ICoreWebView2ControllerOptions2*>(options)));
    return browser_->CreateController(parent, handler, ours->background());
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse** response) override {
    STANDIN_ADMIT(*browser_);
    if (response != nullptr) *response = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    STANDIN_ADMIT(*browser_);
    return PutString(version, "chromium stand-in");
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                           EventRegistrationToken* token) override {
    return RegisterSilent(*browser_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
    return UnregisterSilent(*browser_, token);
  }

  // What the stand-in does not do.
  HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                                     ICoreWebView2WebResourceRequest** value) override {
    return Unsupported(value);
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
    return Unsupported();
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo** value) override {
    return Unsupported(value);
  }
  HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown** value) override {
    return Unsupported(value);
  }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler*,
                                                     EventRegistrationToken*) override {
    return Unsupported();
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override { return Unsupported(); }
  HRESULT STDMETHODCALLTYPE CreatePrintSettings(ICoreWebView2PrintSettings** value) override {
    return Unsupported(value);
  }
  HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR* value) override { return Unsupported(value); }
  HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(ICoreWebView2ProcessInfosChangedEventHandler*,
                                                    EventRegistrationToken*) override {
    return Unsupported();
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken) override { return Unsupported(); }
  HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2ProcessInfoCollection** value) override {
    return Unsupported(value);
  }
  HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND,
                                                  ICoreWebView2ContextMenuItem** value) override {
    return Unsupported(value);
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(
      HWND, ICoreWebView2ControllerOptions*,
      ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
    return Unsupported();
  }

 private:
  template <typename T = void>
  HRESULT Unsupported(T** out = nullptr) {
    STANDIN_ADMIT(*browser_);
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

  std::shared_ptr<Browser> browser_;
};

}  // namespace

// The caller's shared_ptr is moved into the object, which becomes one of the Browser's owners.
// Construction also sets the browser's environment pointer, so a second environment for the same
// Browser takes over that entry.
ComPtr<ICoreWebView2Environment> NewEnvironment(std::shared_ptr<Browser> browser) {
  return Adopt<ICoreWebView2Environment>(new EnvironmentObject(std::move(browser)));
}

// One call builds the controller, its view and the view's settings, all tied to the same Browser,
// and points the browser's controller and webview entries at the new objects. The result is the
// second interface version, which can also be used wherever the first is expected.
ComPtr<ICoreWebView2Controller2> NewController(std::shared_ptr<Browser> browser) {
  return Adopt<ICoreWebView2Controller2>(new ControllerObject(std::move(browser)));
}

}  // namespace standin
