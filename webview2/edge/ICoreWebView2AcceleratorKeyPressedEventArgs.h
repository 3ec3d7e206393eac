/*
 * Lays out the arguments object of an accelerator key event and puts typed accessors over four of
 * its slots. A handler reads the kind, the key and the physical status, and may set the handled
 * mark before it returns.
 */
#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"
#include "webview2/edge/values.h"

namespace webview2::edge {

// ICoreWebView2AcceleratorKeyPressedEventArgs, in the runtime's published order.
struct ICoreWebView2AcceleratorKeyPressedEventArgsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetKeyEventKind;
  ComProc GetVirtualKey;
  // The lParam of the key message; GetPhysicalKeyStatus gives the same information split into
  // fields.
  ComProc GetKeyEventLParam;
  ComProc GetPhysicalKeyStatus;
  ComProc GetHandled;
  ComProc PutHandled;
};
// Nine is the three IUnknown slots plus six: 3 to 8.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, 9);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, GetKeyEventKind, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, GetVirtualKey, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, GetKeyEventLParam, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, GetPhysicalKeyStatus, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, GetHandled, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, PutHandled, 8);

struct ICoreWebView2AcceleratorKeyPressedEventArgs {
  const ICoreWebView2AcceleratorKeyPressedEventArgsVtbl* vtbl;

  Result<COREWEBVIEW2_KEY_EVENT_KIND> GetKeyEventKind() const;
  // The runtime writes the low 32 bits of the word.
  Result<std::uintptr_t> GetVirtualKey() const;
  Result<COREWEBVIEW2_PHYSICAL_KEY_STATUS> GetPhysicalKeyStatus() const;
  // Passing true tells the runtime that the host took the key, so the browser does not act on it
  // too.
  Error PutHandled(bool handled) const;
};

}  // namespace webview2::edge
