#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2WebMessageReceivedEventArgs, in the runtime's published order.
struct iCoreWebView2WebMessageReceivedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetSource;
  ComProc GetWebMessageAsJson;
  ComProc TryGetWebMessageAsString;
};
WEBVIEW2_EDGE_SLOT_COUNT(iCoreWebView2WebMessageReceivedEventArgsVtbl, 6);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(iCoreWebView2WebMessageReceivedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2WebMessageReceivedEventArgsVtbl, GetSource, 3);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2WebMessageReceivedEventArgsVtbl, GetWebMessageAsJson, 4);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2WebMessageReceivedEventArgsVtbl, TryGetWebMessageAsString, 5);

struct iCoreWebView2WebMessageReceivedEventArgs {
  const iCoreWebView2WebMessageReceivedEventArgsVtbl* vtbl;
};

}  // namespace webview2::edge
