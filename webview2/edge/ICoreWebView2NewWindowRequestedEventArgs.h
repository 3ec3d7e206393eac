/*
 * Lays a plain struct over the runtime's COM object for a new-window request. A wrapper method
 * goes through vtbl to a slot and passes the object itself as the first argument, so a slot's
 * position, not its name, decides what runs. The slot macros state the expected count and indices
 * beside the table.
 */
#pragma once

#include <cstdint>
#include <string>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2NewWindowRequestedEventArgs, in the runtime's published order.
struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetURI;
  // The setter comes before the getter for both NewWindow and Handled, so the usual get-then-put
  // order would swap slots 4 and 5, and 6 and 7.
  ComProc PutNewWindow;
  ComProc GetNewWindow;
  ComProc PutHandled;
  ComProc GetHandled;
  ComProc GetIsUserInitiated;
  ComProc GetDeferral;
  ComProc GetWindowFeatures;
};
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2NewWindowRequestedEventArgsVtbl, 11);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, GetURI, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, PutNewWindow, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, GetNewWindow, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, PutHandled, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, GetHandled, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, GetIsUserInitiated, 8);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, GetDeferral, 9);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, GetWindowFeatures, 10);

struct ICoreWebView2NewWindowRequestedEventArgs {
  // Must stay the first word of the struct, with no virtual functions added: a COM object starts
  // with its table pointer.
  const ICoreWebView2NewWindowRequestedEventArgsVtbl* vtbl;

  // The URL the page wants to open.
  Result<std::string> GetURI() const;
  Error PutHandled(bool handled) const;
};

}  // namespace webview2::edge
