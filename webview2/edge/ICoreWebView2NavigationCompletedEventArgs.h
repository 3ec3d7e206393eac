/*
 * Lays out the arguments that come with a finished navigation; values are read through the vtable
 * slots, as the struct has no wrappers.
 */
#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2NavigationCompletedEventArgs, in the runtime's published order.
struct ICoreWebView2NavigationCompletedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetIsSuccess;
  // Gives the reason when GetIsSuccess yields FALSE.
  ComProc GetWebErrorStatus;
  // Matches the id in the starting event's arguments, which pairs the two events.
  ComProc GetNavigationId;
};
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2NavigationCompletedEventArgsVtbl, 6);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2NavigationCompletedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationCompletedEventArgsVtbl, GetIsSuccess, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationCompletedEventArgsVtbl, GetWebErrorStatus, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2NavigationCompletedEventArgsVtbl, GetNavigationId, 5);

struct ICoreWebView2NavigationCompletedEventArgs {
  const ICoreWebView2NavigationCompletedEventArgsVtbl* vtbl;
};

}  // namespace webview2::edge
