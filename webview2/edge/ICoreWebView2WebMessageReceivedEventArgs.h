/*
 * Lays a plain struct over the runtime's COM object for a posted web message. Only the source has
 * a wrapper; the two message slots are listed so that the table keeps its full shape.
 */
#pragma once

#include <cstdint>
#include <string>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2WebMessageReceivedEventArgs, in the runtime's published order.
struct ICoreWebView2WebMessageReceivedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetSource;
  ComProc GetWebMessageAsJson;
  // Fails when the page posted something other than a string, while the JSON slot before it covers
  // other values too.
  ComProc TryGetWebMessageAsString;
};
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2WebMessageReceivedEventArgsVtbl, 6);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2WebMessageReceivedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebMessageReceivedEventArgsVtbl, GetSource, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebMessageReceivedEventArgsVtbl, GetWebMessageAsJson, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2WebMessageReceivedEventArgsVtbl, TryGetWebMessageAsString, 5);

struct ICoreWebView2WebMessageReceivedEventArgs {
  // First member by COM's layout rule: the table pointer opens the object.
  const ICoreWebView2WebMessageReceivedEventArgsVtbl* vtbl;

  // The URI of the document that posted the message.
  Result<std::string> GetSource() const;
};

}  // namespace webview2::edge
