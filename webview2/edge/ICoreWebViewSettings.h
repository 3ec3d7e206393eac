/*
 * Lays a plain struct over the runtime's COM object for browser settings. One table covers the
 * first settings interface and the later ones that extend it, since each later interface keeps the
 * earlier slots and appends its own. The two wrappers go through vtbl to setters in the oldest
 * part of the table. A new slot belongs at the end, because an insertion would shift all the slots
 * after it.
 */
#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2Settings, then the slots that ICoreWebView2Settings2 to
// ICoreWebView2Settings6 append, in the runtime's published order.
struct ICoreWebViewSettingsVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  // From here each property takes two slots, getter then setter. Counting properties from 0,
  // property n has its getter at 3 + 2n and its setter at 4 + 2n.
  ComProc GetIsScriptEnabled;
  ComProc PutIsScriptEnabled;
  ComProc GetIsWebMessageEnabled;
  ComProc PutIsWebMessageEnabled;
  ComProc GetAreDefaultScriptDialogsEnabled;
  ComProc PutAreDefaultScriptDialogsEnabled;
  ComProc GetIsStatusBarEnabled;
  ComProc PutIsStatusBarEnabled;
  ComProc GetAreDevToolsEnabled;
  // The fifth property, n = 4: its getter is slot 3 + 8 = 11 and this setter is slot 12.
  ComProc PutAreDevToolsEnabled;
  ComProc GetAreDefaultContextMenusEnabled;
  ComProc PutAreDefaultContextMenusEnabled;
  ComProc GetAreHostObjectsAllowed;
  ComProc PutAreHostObjectsAllowed;
  ComProc GetIsZoomControlEnabled;
  ComProc PutIsZoomControlEnabled;
  ComProc GetIsBuiltInErrorPageEnabled;
  ComProc PutIsBuiltInErrorPageEnabled;
  // ICoreWebView2Settings ends just above: its nine properties fill slots 3 to 20. From 21 on a
  // slot exists only if the object implements the later interface, so obtain that interface before
  // calling one.
  ComProc GetUserAgent;
  ComProc PutUserAgent;
  // ICoreWebView2Settings3 starts here, at slot 23.
  ComProc GetAreBrowserAcceleratorKeysEnabled;
  ComProc PutAreBrowserAcceleratorKeysEnabled;
  // ICoreWebView2Settings4 adds two properties, slots 25 to 28.
  ComProc GetIsPasswordAutosaveEnabled;
  ComProc PutIsPasswordAutosaveEnabled;
  ComProc GetIsGeneralAutofillEnabled;
  ComProc PutIsGeneralAutofillEnabled;
  // ICoreWebView2Settings5 starts here, at slot 29.
  ComProc GetIsPinchZoomEnabled;
  ComProc PutIsPinchZoomEnabled;
  // ICoreWebView2Settings6 starts here, at slot 31.
  ComProc GetIsSwipeNavigationEnabled;
  ComProc PutIsSwipeNavigationEnabled;
};
// Three IUnknown slots plus fifteen properties of two slots each: 3 + 30 = 33.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebViewSettingsVtbl, 33);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebViewSettingsVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsScriptEnabled, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsScriptEnabled, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsWebMessageEnabled, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsWebMessageEnabled, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetAreDefaultScriptDialogsEnabled, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutAreDefaultScriptDialogsEnabled, 8);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsStatusBarEnabled, 9);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsStatusBarEnabled, 10);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetAreDevToolsEnabled, 11);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutAreDevToolsEnabled, 12);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetAreDefaultContextMenusEnabled, 13);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutAreDefaultContextMenusEnabled, 14);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetAreHostObjectsAllowed, 15);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutAreHostObjectsAllowed, 16);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsZoomControlEnabled, 17);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsZoomControlEnabled, 18);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsBuiltInErrorPageEnabled, 19);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsBuiltInErrorPageEnabled, 20);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetUserAgent, 21);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutUserAgent, 22);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetAreBrowserAcceleratorKeysEnabled, 23);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutAreBrowserAcceleratorKeysEnabled, 24);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsPasswordAutosaveEnabled, 25);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsPasswordAutosaveEnabled, 26);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsGeneralAutofillEnabled, 27);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsGeneralAutofillEnabled, 28);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsPinchZoomEnabled, 29);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsPinchZoomEnabled, 30);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, GetIsSwipeNavigationEnabled, 31);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebViewSettingsVtbl, PutIsSwipeNavigationEnabled, 32);

struct ICoreWebViewSettings {
  // Must stay first: the runtime's object begins with this pointer.
  const ICoreWebViewSettingsVtbl* vtbl;

  // Slots 12 and 14, used by these two setters, belong to the first settings interface, so neither
  // needs a later one.
  Error PutAreDevToolsEnabled(bool enabled) const;
  Error PutAreDefaultContextMenusEnabled(bool enabled) const;
};

}  // namespace webview2::edge
