// The event arguments and the web resource request: what the host reads
// from them and the decisions it writes into them.

#include "sim.h"

namespace sim {

// ---- NavigationStarting ----

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* value) {
  return GetString(*this, "get_Uri", uri, value);
}
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
  return GetValue(*this, "get_IsUserInitiated", user_initiated, value);
}
// FALSE on the first hop of an ordinary navigation. StartNavigation sets it to TRUE once the
// script's "redirects" has replaced the address, so for A redirected to B the host hears A with
// FALSE, then B with TRUE.
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
  return GetValue(*this, "get_IsRedirected", redirected, value);
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) {
  return GetValue(*this, "get_Cancel", cancel, value);
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
  // StartNavigation reads this field as soon as its Raise call returns, so a cancel has to be
  // stored by then. Any nonzero value ends the redirect loop and posts a NavigationCompleted
  // without success.
  return PutValue(*this, "put_Cancel", value, &cancel);
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
  // One id is drawn per StartNavigation call, so all redirect hops share it with the later
  // ContentLoading and NavigationCompleted.
  return GetValue(*this, "get_NavigationId", navigation_id, value);
}

// ---- NavigationCompleted ----

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
  return GetValue(*this, "get_IsSuccess", success, value);
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  // The stored status counts only for a failure; a successful navigation answers UNKNOWN whatever
  // the field holds.
  return GetValue(*this, "get_WebErrorStatus", success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : status, value);
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) {
  return GetValue(*this, "get_NavigationId", navigation_id, value);
}

// ---- ContentLoading ----

HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* value) {
  // FailNavigation sets this for the certificate warning and the blank page too, not just for the
  // built-in error page.
  return GetValue(*this, "get_IsErrorPage", error_page, value);
}
HRESULT ContentLoadingArgs::get_NavigationId(UINT64* value) {
  return GetValue(*this, "get_NavigationId", navigation_id, value);
}

// ---- NewWindowRequested ----

HRESULT NewWindowArgs::get_Uri(LPWSTR* value) {
  return GetString(*this, "get_Uri", uri, value);
}
HRESULT NewWindowArgs::put_Handled(BOOL value) {
  // Left at FALSE, RaisePageEvent traces the window as opened; the host must set it before its
  // handler returns to have it refused.
  return PutValue(*this, "put_Handled", value, &handled);
}
HRESULT NewWindowArgs::get_Handled(BOOL* value) {
  return GetValue(*this, "get_Handled", handled, value);
}
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
  return GetValue(*this, "get_IsUserInitiated", user_initiated, value);
}

// ---- WebMessageReceived ----

HRESULT WebMessageArgs::get_Source(LPWSTR* value) {
  return GetString(*this, "get_Source", source, value);
}
HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* value) {
  // This is serialised JSON, so a posted string keeps its quotes: hi arrives here as "hi", while
  // TryGetWebMessageAsString gives the bare hi.
  return GetString(*this, "get_WebMessageAsJson", json, value);
}
// A message that is not a string has no string form: E_INVALIDARG and a null
// string, as the runtime answers.
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  SIM_CALL("TryGetWebMessageAsString");
  // This check must stay ahead of the next one, whose failing path writes through the pointer.
  if (value == nullptr) return call.Return(E_POINTER);
  // RaisePageEvent fills the text only for a string message or a "fromPage" match; an empty string
  // still counts as text and succeeds.
  if (!text) {
    *value = nullptr;
    return call.Return(E_INVALIDARG);
  }
  if (call.Writes()) *value = session().NewString(*text);
  call.Line()["string"] = *text;
  return call.Return(S_OK);
}

// ---- PermissionRequested ----

HRESULT PermissionArgs::get_Uri(LPWSTR* value) {
  return GetString(*this, "get_Uri", uri, value);
}
HRESULT PermissionArgs::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) {
  return GetValue(*this, "get_PermissionKind", kind, value);
}
HRESULT PermissionArgs::get_IsUserInitiated(BOOL* value) {
  return GetValue(*this, "get_IsUserInitiated", user_initiated, value);
}
HRESULT PermissionArgs::get_Handled(BOOL* value) {
  return GetValue(*this, "get_Handled", handled, value);
}
HRESULT PermissionArgs::put_Handled(BOOL value) {
  return PutValue(*this, "put_Handled", value, &handled);
}
HRESULT PermissionArgs::get_SavesInProfile(BOOL* value) {
  // The answer is traced as saved only if this is set and the state is no longer DEFAULT.
  return GetValue(*this, "get_SavesInProfile", saves_in_profile, value);
}
HRESULT PermissionArgs::put_SavesInProfile(BOOL value) {
  return PutValue(*this, "put_SavesInProfile", value, &saves_in_profile);
}
bool PermissionArgs::Answers(REFIID riid) const {
  // Only the Args3 interface can be denied, by "permissionArgs3": false in the script; without
  // that key it is answered.
  return !IsEqualIID(riid, IID_ICoreWebView2PermissionRequestedEventArgs3) ||
         session().script().value("permissionArgs3", true);
}
HRESULT PermissionArgs::get_State(COREWEBVIEW2_PERMISSION_STATE* value) {
  return GetValue(*this, "get_State", state, value);
}
HRESULT PermissionArgs::put_State(COREWEBVIEW2_PERMISSION_STATE value) {
  SIM_CALL("put_State");
  // Traced ahead of the range check, so a rejected value still shows in the trace and the earlier
  // state stands.
  call.Line()["value"] = value;
  if (value != COREWEBVIEW2_PERMISSION_STATE_DEFAULT && value != COREWEBVIEW2_PERMISSION_STATE_ALLOW &&
      value != COREWEBVIEW2_PERMISSION_STATE_DENY) {
    return call.Return(E_INVALIDARG);
  }
  state = value;
  return call.Return(S_OK);
}

// ---- WebResourceRequested and its request ----

HRESULT ResourceArgs::get_Request(ICoreWebView2WebResourceRequest** value) {
  SIM_CALL("get_Request");
  if (value == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) {
    // The host receives a reference of its own and must release it. The arguments keep theirs, so
    // the request outlives them if the host holds on to it.
    request->Retain();
    *value = request.get();
  }
  // The same id appears in the WebResourceRequested event line, which ties this call to its
  // request.
  call.Line()["request"] = request->id();
  return call.Return(S_OK);
}
HRESULT Request::get_Uri(LPWSTR* value) {
  return GetString(*this, "get_Uri", uri, value);
}
HRESULT Request::get_Method(LPWSTR* value) {
  return GetString(*this, "get_Method", method, value);
}

// ---- ProcessFailed ----

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
  // For an exited browser the handlers run after CloseBrowser, so they read this when the session
  // has already let go of its browser.
  return GetValue(*this, "get_ProcessFailedKind", kind, value);
}

// ---- AcceleratorKeyPressed ----

HRESULT KeyArgs::get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) {
  return GetValue(*this, "get_KeyEventKind", kind, value);
}
HRESULT KeyArgs::get_VirtualKey(UINT* value) {
  return GetValue(*this, "get_VirtualKey", virtual_key, value);
}
HRESULT KeyArgs::get_KeyEventLParam(INT* value) {
  // Read from the script's "lParam" independently of the physical key status; neither is derived
  // from the other.
  return GetValue(*this, "get_KeyEventLParam", lparam, value);
}
HRESULT KeyArgs::get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) {
  SIM_CALL("get_PhysicalKeyStatus");
  if (value == nullptr) return call.Return(E_POINTER);
  // The structure is copied whole, and its fields are not added to the trace line.
  if (call.Writes()) *value = status;
  return call.Return(S_OK);
}
HRESULT KeyArgs::get_Handled(BOOL* value) {
  return GetValue(*this, "get_Handled", handled, value);
}
HRESULT KeyArgs::put_Handled(BOOL value) {
  return PutValue(*this, "put_Handled", value, &handled);
}

}  // namespace sim

// ---- ServerCertificateErrorDetected ----

namespace sim {

HRESULT CertificateErrorArgs::get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  return GetValue(*this, "get_ErrorStatus", status, value);
}
HRESULT CertificateErrorArgs::get_RequestUri(LPWSTR* value) {
  return GetString(*this, "get_RequestUri", uri, value);
}
HRESULT CertificateErrorArgs::get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* value) {
  return GetValue(*this, "get_Action", action, value);
}
// Only the three actions the header names.
HRESULT CertificateErrorArgs::put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) {
  // The range test relies on the three values being consecutive, 0 to 2: 3 is rejected, and the
  // stored action stays as it was.
  if (value < COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW ||
      value > COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT) {
    // This path never reaches PutValue, so it opens its own Call to get the rejected value traced.
    Call call(*this, "put_Action");
    if (call.Refused()) return call.Refusal();
    call.Line()["value"] = value;
    return call.Return(E_INVALIDARG);
  }
  // CompleteNavigation reads the result after raising the event: ALWAYS_ALLOW loads the page,
  // DEFAULT fails with the warning page, and cancelling fails without it.
  return PutValue(*this, "put_Action", value, &action);
}

}  // namespace sim
