/*
 * Lays a plain struct over the runtime's COM object for a resource-request event. GetRequest goes
 * through vtbl to slot 3 and yields a second COM object, the request, whose layout comes from the
 * included header. The remaining slots have no wrapper but hold their places.
 */
#pragma once

#include <cstdint>

#include "webview2/edge/ICoreWebView2WebResourceRequest.h"
#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2WebResourceRequestedEventArgs, in the runtime's published order.
struct ICoreWebView2WebResourceRequestedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetRequest;
  ComProc GetResponse;
  ComProc PutResponse;
  ComProc GetDeferral;
  ComProc GetResourceContext;
};
// Three IUnknown slots plus five of the interface's own make 8, so the last index is 7.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2WebResourceRequestedEventArgsVtbl, 8);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2WebResourceRequestedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestedEventArgsVtbl, GetRequest, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestedEventArgsVtbl, GetResponse, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestedEventArgsVtbl, PutResponse, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestedEventArgsVtbl, GetDeferral, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestedEventArgsVtbl, GetResourceContext, 7);

struct ICoreWebView2WebResourceRequestedEventArgs {
  // Has to remain the first member, where COM places the table pointer.
  const ICoreWebView2WebResourceRequestedEventArgsVtbl* vtbl;

  // Never null without an error.
  Result<ICoreWebView2WebResourceRequest*> GetRequest() const;
};

}  // namespace webview2::edge
