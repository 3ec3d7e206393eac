/*
 * Lays out the arguments of a navigation that is about to start, with wrappers for the two slots
 * needed to judge it: read the target, then cancel or let it go on.
 */
#pragma once

#include <cstdint>
#include <string>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2NavigationStartingEventArgs, in the runtime's published order.
struct ICoreWebView2NavigationStartingEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  // The runtime allocates the string it returns here, and COM's rules leave the freeing to the
  // caller.
  ComProc GetURI;
  ComProc GetIsUserInitiated;
  // A server redirect raises the starting event again under the same navigation id, and this flag
  // tells the two apart.
  ComProc GetIsRedirected;
  ComProc GetRequestHeaders;
  ComProc GetCancel;
  ComProc PutCancel;
  ComProc GetNavigationId;
};
// Three IUnknown slots plus seven: indices 0 to 9.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2NavigationStartingEventArgsVtbl, 10);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2NavigationStartingEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationStartingEventArgsVtbl, GetURI, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationStartingEventArgsVtbl, GetIsUserInitiated, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationStartingEventArgsVtbl, GetIsRedirected, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationStartingEventArgsVtbl, GetRequestHeaders, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationStartingEventArgsVtbl, GetCancel, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationStartingEventArgsVtbl, PutCancel, 8);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationStartingEventArgsVtbl, GetNavigationId, 9);

struct ICoreWebView2NavigationStartingEventArgs {
  const ICoreWebView2NavigationStartingEventArgsVtbl* vtbl;

  // The target of the navigation.
  Result<std::string> GetURI() const;
  // Has to be called before the handler returns, as the runtime then acts on the flag.
  Error PutCancel(bool cancel) const;
};

}  // namespace webview2::edge
