/*
 * Lays a plain struct over the runtime's COM object for a failed process. Its table has a single
 * method of its own, which the wrapper calls through vtbl.
 */
#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"
#include "webview2/edge/values.h"

namespace webview2::edge {

// ICoreWebView2ProcessFailedEventArgs, in the runtime's published order.
struct ICoreWebView2ProcessFailedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetProcessFailedKind;
};
// Three IUnknown slots plus one make 4, so GetProcessFailedKind sits at the last index, 3.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2ProcessFailedEventArgsVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2ProcessFailedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ProcessFailedEventArgsVtbl, GetProcessFailedKind, 3);

struct ICoreWebView2ProcessFailedEventArgs {
  // Stays first, since COM expects the table pointer at the object's start.
  const ICoreWebView2ProcessFailedEventArgsVtbl* vtbl;

  // Which process failed.
  Result<COREWEBVIEW2_PROCESS_FAILED_KIND> GetProcessFailedKind() const;
};

}  // namespace webview2::edge
