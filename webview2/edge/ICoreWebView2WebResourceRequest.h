/*
 * Describes the runtime's COM object for one resource request: a table of slots and a struct that
 * points to it. It has no wrapper methods, so it serves as the typed pointer that the request
 * event's arguments give out.
 */
#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2WebResourceRequest, in the runtime's published order.
struct ICoreWebView2WebResourceRequestVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetUri;
  ComProc PutUri;
  ComProc GetMethod;
  ComProc PutMethod;
  ComProc GetContent;
  ComProc PutContent;
  // Headers have a getter but no setter, which ends the table at index 9: 3 IUnknown slots, then
  // three get and put pairs in 3 to 8.
  ComProc GetHeaders;
};
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2WebResourceRequestVtbl, 10);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2WebResourceRequestVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestVtbl, GetUri, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestVtbl, PutUri, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestVtbl, GetMethod, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestVtbl, PutMethod, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestVtbl, GetContent, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestVtbl, PutContent, 8);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebResourceRequestVtbl, GetHeaders, 9);

struct ICoreWebView2WebResourceRequest {
  // The table pointer has to open the object, as in any COM interface.
  const ICoreWebView2WebResourceRequestVtbl* vtbl;
};

}  // namespace webview2::edge
