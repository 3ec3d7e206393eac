// The event arguments and the web resource request: what the host reads
// from them and the decisions it writes into them.

#include "sim.h"

namespace sim {

// ---- NavigationStarting ----

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* value) { return GetString(*this, "get_Uri", 3, uri, value); }
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
  return GetValue(*this, "get_IsUserInitiated", 4, user_initiated, value);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
  return GetValue(*this, "get_IsRedirected", 5, redirected, value);
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) { return GetValue(*this, "get_Cancel", 7, cancel, value); }
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) { return PutValue(*this, "put_Cancel", 8, value, &cancel); }
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
  return GetValue(*this, "get_NavigationId", 9, navigation_id, value);
}

// ---- NavigationCompleted ----

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
  return GetValue(*this, "get_IsSuccess", 3, success, value);
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  const COREWEBVIEW2_WEB_ERROR_STATUS status =
      success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
  return GetValue(*this, "get_WebErrorStatus", 4, status, value);
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) {
  return GetValue(*this, "get_NavigationId", 5, navigation_id, value);
}

// ---- NewWindowRequested ----

HRESULT NewWindowArgs::get_Uri(LPWSTR* value) { return GetString(*this, "get_Uri", 3, uri, value); }
HRESULT NewWindowArgs::put_Handled(BOOL value) { return PutValue(*this, "put_Handled", 6, value, &handled); }
HRESULT NewWindowArgs::get_Handled(BOOL* value) { return GetValue(*this, "get_Handled", 7, handled, value); }
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
  return GetValue(*this, "get_IsUserInitiated", 8, user_initiated, value);
}

// ---- WebMessageReceived ----

HRESULT WebMessageArgs::get_Source(LPWSTR* value) { return GetString(*this, "get_Source", 3, source, value); }
HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* value) {
  return GetString(*this, "get_WebMessageAsJson", 4, json, value);
}
// A message that is not a string has no string form: E_INVALIDARG and a null
// string, as the runtime answers.
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  SIM_CALL("TryGetWebMessageAsString", 5);
  if (value == nullptr) return call.Return(E_POINTER);
  if (!text) {
    *value = nullptr;
    return call.Return(E_INVALIDARG);
  }
  if (call.Writes()) *value = session().NewString(*text);
  call.Line()["string"] = *text;
  return call.Return(S_OK);
}

// ---- PermissionRequested ----

HRESULT PermissionArgs::get_Uri(LPWSTR* value) { return GetString(*this, "get_Uri", 3, uri, value); }
HRESULT PermissionArgs::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) {
  return GetValue(*this, "get_PermissionKind", 4, kind, value);
}
HRESULT PermissionArgs::get_IsUserInitiated(BOOL* value) {
  return GetValue(*this, "get_IsUserInitiated", 5, user_initiated, value);
}
HRESULT PermissionArgs::get_State(COREWEBVIEW2_PERMISSION_STATE* value) {
  return GetValue(*this, "get_State", 6, state, value);
}
HRESULT PermissionArgs::put_State(COREWEBVIEW2_PERMISSION_STATE value) {
  SIM_CALL("put_State", 7);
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
  SIM_CALL("get_Request", 3);
  if (value == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) {
    request->Retain();
    *value = request.get();
  }
  call.Line()["request"] = request->id();
  return call.Return(S_OK);
}
HRESULT Request::get_Uri(LPWSTR* value) { return GetString(*this, "get_Uri", 3, uri, value); }
HRESULT Request::get_Method(LPWSTR* value) { return GetString(*this, "get_Method", 5, method, value); }

// ---- ProcessFailed ----

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
  return GetValue(*this, "get_ProcessFailedKind", 3, kind, value);
}

// ---- AcceleratorKeyPressed ----

HRESULT KeyArgs::get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) {
  return GetValue(*this, "get_KeyEventKind", 3, kind, value);
}
HRESULT KeyArgs::get_VirtualKey(UINT* value) { return GetValue(*this, "get_VirtualKey", 4, virtual_key, value); }
HRESULT KeyArgs::get_KeyEventLParam(INT* value) { return GetValue(*this, "get_KeyEventLParam", 5, lparam, value); }
HRESULT KeyArgs::get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) {
  SIM_CALL("get_PhysicalKeyStatus", 6);
  if (value == nullptr) return call.Return(E_POINTER);
  if (call.Writes()) *value = status;
  return call.Return(S_OK);
}
HRESULT KeyArgs::get_Handled(BOOL* value) { return GetValue(*this, "get_Handled", 7, handled, value); }
HRESULT KeyArgs::put_Handled(BOOL value) { return PutValue(*this, "put_Handled", 8, value, &handled); }

}  // namespace sim
