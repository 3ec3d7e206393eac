// The arguments of the events the stand-in raises. They are plain objects:
// read and written during the handler's call, their decisions read by the
// browser when the last handler has returned.

#include "standin.h"

namespace standin {

namespace {

// Turns a C++ bool into exactly TRUE or FALSE, and refuses a null pointer before anything is
// written.
HRESULT PutBool(BOOL* out, bool value) {
  if (out == nullptr) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

// Hands out a fresh string made by TaskString, which by WebView2 convention the caller frees with
// CoTaskMemFree. When that allocation fails, the caller's pointer has already been set to null by
// the time E_OUTOFMEMORY is returned, so it never keeps an old value.
HRESULT PutText(LPWSTR* out, const std::string& text) {
  if (out == nullptr) return E_POINTER;
  *out = TaskString(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Works directly on a state block shared with whoever raised the event. The getters read it live,
// so when several handlers get the same event, a later one sees the Cancel an earlier one wrote.
class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingArgs(std::shared_ptr<NavigationStartingState> state) : state_(std::move(state)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return PutText(uri, state_->uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return PutBool(value, state_->user_initiated); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return PutBool(value, state_->redirected); }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    // The out pointer is cleared even though the call fails, so a caller that ignores the result
    // does not go on to use an uninitialised pointer.
    if (headers != nullptr) *headers = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return PutBool(value, state_->cancel); }
  // The last write wins: a later handler passing FALSE undoes an earlier cancel. Any nonzero BOOL
  // counts as true, so putting 2 reads back as TRUE, which is 1.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    state_->cancel = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = state_->navigation_id;
    return S_OK;
  }

 private:
  // Shared rather than owned, so the cancel decision can still be read after this object has been
  // released.
  std::shared_ptr<NavigationStartingState> state_;
};

// Reports a finished navigation, so there is nothing for a handler to decide: the values are
// copied in at construction and never change. get_HttpStatusCode belongs to the newer interface,
// the other getters to the base one.
class NavigationCompletedArgs final
    : public ComObject<ICoreWebView2NavigationCompletedEventArgs2, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status, std::uint64_t id)
      : success_(success), status_(status), http_status_(http_status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return PutBool(value, success_); }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    if (status == nullptr) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override {
    if (status == nullptr) return E_POINTER;
    *status = http_status_;
    return S_OK;
  }

 private:
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  int http_status_;
  std::uint64_t id_;
};

// Collects a handler's answer to a window request in the shared state: a window to use and a
// handled flag. The two are independent here: setting a window does not mark the request handled,
// nor the other way round.
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::shared_ptr<NewWindowState> state) : state_(std::move(state)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return PutText(uri, state_->uri); }
  // Null is accepted and stored too, so a handler can take back a window that was set earlier.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    state_->new_window = window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    if (window == nullptr) return E_POINTER;
    *window = state_->new_window.Get();
    // Get gives a bare pointer without a reference of its own. The caller will release what it
    // receives, and without this AddRef that release would use up the reference held by the state.
    if (*window != nullptr) (*window)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    state_->handled = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return PutBool(handled, state_->handled); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return PutBool(value, state_->user_initiated); }
  // With no deferral to be had, a handler has to set its window and the handled flag before it
  // returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (deferral != nullptr) *deferral = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
    if (features != nullptr) *features = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::shared_ptr<NewWindowState> state_;
};

// The message is kept as JSON text only; the plain string form is worked out each time it is asked
// for.
class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::string source, std::string json) : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return PutText(source, source_); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return PutText(json, json_); }
  // Succeeds only when the message is a JSON string. The text "hi" with its quotes yields hi
  // without them, while 5 or {"a":1} gives E_INVALIDARG and leaves the caller's pointer null.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    // The final false makes the parser return a discarded value on malformed text instead of
    // throwing, so no exception crosses the COM boundary. A discarded value is not a string, so it
    // ends in E_INVALIDARG below.
    const Json message = Json::parse(json_, nullptr, false);
    if (!message.is_string()) return E_INVALIDARG;
    *text = TaskString(message.get<std::string>());
    return *text == nullptr ? E_OUTOFMEMORY : S_OK;
  }

 private:
  std::string source_;
  std::string json_;
};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace

// The caller should keep its own copy of the state pointer: the handlers' Cancel is found there,
// and the returned interface is not needed to read it.
ComPtr<ICoreWebView2NavigationStartingEventArgs> NewNavigationStartingArgs(
    std::shared_ptr<NavigationStartingState> state) {
  return Adopt<ICoreWebView2NavigationStartingEventArgs>(new NavigationStartingArgs(std::move(state)));
}

ComPtr<ICoreWebView2NavigationCompletedEventArgs> NewNavigationCompletedArgs(bool success,
                                                                             COREWEBVIEW2_WEB_ERROR_STATUS status,
                                                                             int http_status,
                                                                             std::uint64_t navigation_id) {
  // The object is first held through its newer interface, then returned through the base one. The
  // local pointer drops its reference on return, so the returned pointer has to hold one of its
  // own.
  ComPtr<ICoreWebView2NavigationCompletedEventArgs2> args = Adopt<ICoreWebView2NavigationCompletedEventArgs2>(
      new NavigationCompletedArgs(success, status, http_status, navigation_id));
  return ComPtr<ICoreWebView2NavigationCompletedEventArgs>(args.Get());
}

ComPtr<ICoreWebView2NewWindowRequestedEventArgs> NewNewWindowArgs(std::shared_ptr<NewWindowState> state) {
  return Adopt<ICoreWebView2NewWindowRequestedEventArgs>(new NewWindowArgs(std::move(state)));
}

ComPtr<ICoreWebView2WebMessageReceivedEventArgs> NewWebMessageArgs(std::string source, std::string json) {
  return Adopt<ICoreWebView2WebMessageReceivedEventArgs>(new WebMessageArgs(std::move(source), std::move(json)));
}

ComPtr<ICoreWebView2ProcessFailedEventArgs> NewProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  return Adopt<ICoreWebView2ProcessFailedEventArgs>(new ProcessFailedArgs(kind));
}

namespace {

// Carries the navigation id, by which a host can match this event to the starting and completed
// events of the same navigation.
class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(std::uint64_t id) : id_(id) {}
  // Chromium's error pages are documents of their own; the stand-in does not tell them apart.
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return PutBool(value, false); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  std::uint64_t id_;
};

}  // namespace

ComPtr<ICoreWebView2ContentLoadingEventArgs> NewContentLoadingArgs(std::uint64_t navigation_id) {
  return Adopt<ICoreWebView2ContentLoadingEventArgs>(new ContentLoadingArgs(navigation_id));
}

}  // namespace standin

namespace standin {

namespace {

// One deferral handed to a handler. Each object adds one to the count in the shared decision and
// takes it off once, on its first Complete. With two deferrals the count goes 2, 1, 0, however
// often either is completed again. Destruction does not touch the count.
class DeferralObject final : public ComObject<ICoreWebView2Deferral> {
 public:
  DeferralObject(std::shared_ptr<Browser> browser, std::shared_ptr<Decision> decision)
      : browser_(std::move(browser)), decision_(std::move(decision)) {
    // Counted during construction, so the decision is already held when the handler receives the
    // object. It must go through the member, because the parameter was moved from and is now null.
    ++decision_->deferrals;
  }
  // One left uncompleted holds its event's decision for good, as the
  // runtime's does.
  HRESULT STDMETHODCALLTYPE Complete() override {
    STANDIN_ADMIT(*browser_);
    // A repeated Complete succeeds without counting. Otherwise a second call on one deferral would
    // take off the count that belongs to another still pending.
    if (completed_) return S_OK;
    completed_ = true;
    --decision_->deferrals;
    // The decision follows later, never inside the call.
    std::shared_ptr<Decision> decision = decision_;
    // The task captures the decision and not this object, so the handler may release the deferral
    // before the task runs. A check is posted after every first Complete, even while other
    // deferrals are outstanding.
    browser_->Post([decision] { decision->Check(); });
    return S_OK;
  }

 private:
  std::shared_ptr<Browser> browser_;
  std::shared_ptr<Decision> decision_;
  // Belongs to this one deferral, whereas the count is shared by all deferrals of the event.
  bool completed_ = false;
};

// Joins three shared parts: the browser that admits calls, the state that receives the chosen
// action, and the decision that counts deferrals. Since all are shared, a handler with a deferral
// can still set the action after the event call has returned.
class CertificateErrorArgs final : public ComObject<ICoreWebView2ServerCertificateErrorDetectedEventArgs> {
 public:
  CertificateErrorArgs(std::shared_ptr<Browser> browser, std::shared_ptr<CertificateErrorState> state,
                       std::shared_ptr<Decision> decision)
      : browser_(std::move(browser)), state_(std::move(state)), decision_(std::move(decision)) {}
  HRESULT STDMETHODCALLTYPE get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    return Give(*browser_, state_->status, value);
  }
  HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* value) override { return GiveText(*browser_, state_->uri, value); }
  // The protocol's event carries no certificate.
  HRESULT STDMETHODCALLTYPE get_ServerCertificate(ICoreWebView2Certificate** value) override {
    STANDIN_ADMIT(*browser_);
    // Null is tolerated here: the answer is E_NOTIMPL either way, not E_POINTER.
    if (value != nullptr) *value = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* value) override {
    return Give(*browser_, state_->action, value);
  }
  // ALWAYS_ALLOW would have to be remembered for the session and the
  // certificate taken on every later request: refused rather than half done.
  HRESULT STDMETHODCALLTYPE put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) override {
    STANDIN_ADMIT(*browser_);
    // Tested ahead of the general check, so a caller can tell a real but unsupported action from a
    // meaningless number, which gets E_INVALIDARG. Either refusal leaves the earlier choice
    // standing: CANCEL followed by ALWAYS_ALLOW remains CANCEL.
    if (value == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW) return E_NOTIMPL;
    if (value != COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL &&
        value != COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT) {
      return E_INVALIDARG;
    }
    state_->action = value;
    return S_OK;
  }
  // Each call makes a new deferral against the same decision, so a handler that asks twice must
  // complete both.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return GiveDeferral(browser_, decision_, deferral);
  }

 private:
  std::shared_ptr<Browser> browser_;
  std::shared_ptr<CertificateErrorState> state_;
  std::shared_ptr<Decision> decision_;
};

// Gathers the answer to a permission request in shared state: the permission itself, the handled
// flag and whether to save it in the profile. Each is set separately, and setting one leaves the
// others as they were.
class PermissionArgs final
    : public ComObject<ICoreWebView2PermissionRequestedEventArgs3, ICoreWebView2PermissionRequestedEventArgs,
                       ICoreWebView2PermissionRequestedEventArgs2> {
 public:
  PermissionArgs(std::shared_ptr<Browser> browser, std::shared_ptr<PermissionState> state,
                 std::shared_ptr<Decision> decision)
      : browser_(std::move(browser)), state_(std::move(state)), decision_(std::move(decision)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return GiveText(*browser_, state_->uri, uri); }
  // The stand-in asks for notifications only.
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    return Give(*browser_, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, kind);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return GiveFlag(*browser_, state_->user_initiated, value);
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) override {
    return Give(*browser_, state_->state, value);
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    STANDIN_ADMIT(*browser_);
    // The range test works because the three states are consecutive: DEFAULT 0, ALLOW 1, DENY 2. A
    // value such as 3 or -1 is refused and the previous state is kept.
    if (value < COREWEBVIEW2_PERMISSION_STATE_DEFAULT || value > COREWEBVIEW2_PERMISSION_STATE_DENY) {
      return E_INVALIDARG;
    }
    state_->state = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return GiveDeferral(browser_, decision_, deferral);
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return GiveFlag(*browser_, state_->handled, value); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    STANDIN_ADMIT(*browser_);
    state_->handled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override {
    return GiveFlag(*browser_, state_->saves_in_profile, value);
  }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
    STANDIN_ADMIT(*browser_);
    state_->saves_in_profile = value != FALSE;
    return S_OK;
  }

 private:
  std::shared_ptr<Browser> browser_;
  std::shared_ptr<PermissionState> state_;
  std::shared_ptr<Decision> decision_;
};

}  // namespace

// Creating the object already raises the decision's count, so make one only when somebody will
// receive it and complete it.
ComPtr<ICoreWebView2Deferral> NewDeferral(std::shared_ptr<Browser> browser, std::shared_ptr<Decision> decision) {
  return Adopt<ICoreWebView2Deferral>(new DeferralObject(std::move(browser), std::move(decision)));
}

HRESULT GiveDeferral(const std::shared_ptr<Browser>& browser, const std::shared_ptr<Decision>& decision,
                     ICoreWebView2Deferral** out) {
  STANDIN_ADMIT(*browser);
  // This check must come before the deferral is made. One created for a null pointer would raise
  // the count with nobody able to complete it, and the event would stay undecided. On success,
  // Detach passes the reference to the caller.
  if (out == nullptr) return E_POINTER;
  *out = NewDeferral(browser, decision).Detach();
  return S_OK;
}

// The caller keeps its own pointers to the state and the decision, since the chosen action and the
// count of pending deferrals are found there and not in the returned object.
ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventArgs> NewCertificateErrorArgs(
    std::shared_ptr<Browser> browser, std::shared_ptr<CertificateErrorState> state,
    std::shared_ptr<Decision> decision) {
  return Adopt<ICoreWebView2ServerCertificateErrorDetectedEventArgs>(
      new CertificateErrorArgs(std::move(browser), std::move(state), std::move(decision)));
}

ComPtr<ICoreWebView2PermissionRequestedEventArgs> NewPermissionArgs(std::shared_ptr<Browser> browser,
                                                                    std::shared_ptr<PermissionState> state,
                                                                    std::shared_ptr<Decision> decision) {
  // Held first through the newest interface and returned through the base one, with the same need
  // for the returned pointer to keep its own reference as for the completed navigation's
  // arguments.
  ComPtr<ICoreWebView2PermissionRequestedEventArgs3> args = Adopt<ICoreWebView2PermissionRequestedEventArgs3>(
      new PermissionArgs(std::move(browser), std::move(state), std::move(decision)));
  return ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args.Get());
}

}  // namespace standin
