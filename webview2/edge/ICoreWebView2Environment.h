/*
 * Gives the layout of the environment, the COM object from which controllers are made. The struct
 * has no wrappers, so a call goes through vtbl with the object as its first argument.
 */
#pragma once

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2Environment, in the runtime's published order.
struct ICoreWebView2EnvironmentVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  // Returns at once; the controller arrives at an
  // ICoreWebView2CreateCoreWebView2ControllerCompletedHandler.
  ComProc CreateCoreWebView2Controller;
  ComProc CreateWebResourceResponse;
  ComProc GetBrowserVersionString;
  ComProc AddNewBrowserVersionAvailable;
  ComProc RemoveNewBrowserVersionAvailable;
};
// Three IUnknown slots and five of its own: indices 0 to 7.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2EnvironmentVtbl, 8);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2EnvironmentVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2EnvironmentVtbl, CreateCoreWebView2Controller, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2EnvironmentVtbl, CreateWebResourceResponse, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2EnvironmentVtbl, GetBrowserVersionString, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2EnvironmentVtbl, AddNewBrowserVersionAvailable, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2EnvironmentVtbl, RemoveNewBrowserVersionAvailable, 7);

struct ICoreWebView2Environment {
  const ICoreWebView2EnvironmentVtbl* vtbl;
};

}  // namespace webview2::edge
