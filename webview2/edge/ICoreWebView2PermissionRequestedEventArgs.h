#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2PermissionRequestedEventArgs, in the runtime's published order.
struct iCoreWebView2PermissionRequestedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetURI;
  ComProc GetPermissionKind;
  ComProc GetIsUserInitiated;
  ComProc GetState;
  ComProc PutState;
  ComProc GetDeferral;
};
WEBVIEW2_EDGE_SLOT_COUNT(iCoreWebView2PermissionRequestedEventArgsVtbl, 9);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(iCoreWebView2PermissionRequestedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2PermissionRequestedEventArgsVtbl, GetURI, 3);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2PermissionRequestedEventArgsVtbl, GetPermissionKind, 4);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2PermissionRequestedEventArgsVtbl, GetIsUserInitiated, 5);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2PermissionRequestedEventArgsVtbl, GetState, 6);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2PermissionRequestedEventArgsVtbl, PutState, 7);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2PermissionRequestedEventArgsVtbl, GetDeferral, 8);

struct iCoreWebView2PermissionRequestedEventArgs {
  const iCoreWebView2PermissionRequestedEventArgsVtbl* vtbl;
};

}  // namespace webview2::edge
