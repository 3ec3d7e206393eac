/*
 * Lays a plain struct over the runtime's COM object for a permission request. The wrappers reach
 * the origin, the permission kind and the state through vtbl, and the table's order must match the
 * runtime's because calls go by position. The slot macros restate that order as numbers.
 */
#pragma once

#include <cstdint>
#include <string>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"
#include "webview2/edge/values.h"

namespace webview2::edge {

// ICoreWebView2PermissionRequestedEventArgs, in the runtime's published order.
struct ICoreWebView2PermissionRequestedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetURI;
  ComProc GetPermissionKind;
  ComProc GetIsUserInitiated;
  // The getter comes first here, so reading the state is slot 6 and writing it is slot 7.
  ComProc GetState;
  ComProc PutState;
  ComProc GetDeferral;
};
// Three IUnknown slots plus six of the interface's own make 9, so the last index is 8.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2PermissionRequestedEventArgsVtbl, 9);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2PermissionRequestedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, GetURI, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, GetPermissionKind, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, GetIsUserInitiated, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, GetState, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, PutState, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, GetDeferral, 8);

struct ICoreWebView2PermissionRequestedEventArgs {
  // The object's first word, as COM lays it out; a member placed before it would be read as the
  // table.
  const ICoreWebView2PermissionRequestedEventArgsVtbl* vtbl;

  // The origin that asks.
  Result<std::string> GetURI() const;
  Result<CoreWebView2PermissionKind> GetPermissionKind() const;
  Error PutState(CoreWebView2PermissionState state) const;
};

}  // namespace webview2::edge
