/*
 * Describes the controller, the COM object that ties a browser view to its parent window: size,
 * visibility, zoom, focus and keys. The table fixes the order of the slots, and the struct wraps
 * the three calls that add a key handler, report a moved window and hand over focus. Each wrapper
 * reports failure through its returned Error.
 */
#pragma once

#include <cstdint>

#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventHandler.h"
#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"
#include "webview2/edge/values.h"

namespace webview2::edge {

// ICoreWebView2Controller, in the runtime's published order.
struct ICoreWebView2ControllerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetIsVisible;
  ComProc PutIsVisible;
  ComProc GetBounds;
  // Takes a RECT by value; at 16 bytes it travels as a pointer to a copy under the x64 calling
  // convention.
  ComProc PutBounds;
  ComProc GetZoomFactor;
  ComProc PutZoomFactor;
  ComProc AddZoomFactorChanged;
  ComProc RemoveZoomFactorChanged;
  // Changes both at once, which avoids a layout pass with the new bounds and the old zoom.
  ComProc SetBoundsAndZoomFactor;
  ComProc MoveFocus;
  ComProc AddMoveFocusRequested;
  ComProc RemoveMoveFocusRequested;
  ComProc AddGotFocus;
  ComProc RemoveGotFocus;
  ComProc AddLostFocus;
  ComProc RemoveLostFocus;
  ComProc AddAcceleratorKeyPressed;
  ComProc RemoveAcceleratorKeyPressed;
  ComProc GetParentWindow;
  ComProc PutParentWindow;
  ComProc NotifyParentWindowPositionChanged;
  ComProc Close;
  // Leads from the window side to the ICoreWebView2 that holds the page.
  ComProc GetCoreWebView2;
};
// Three IUnknown slots plus 23 make 26. ICoreWebView2Controller2Vtbl embeds this whole table, so
// its own first slot, 26, depends on this count.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2ControllerVtbl, 26);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2ControllerVtbl);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, GetIsVisible, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, PutIsVisible, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, GetBounds, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, PutBounds, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, GetZoomFactor, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, PutZoomFactor, 8);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, AddZoomFactorChanged, 9);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, RemoveZoomFactorChanged, 10);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, SetBoundsAndZoomFactor, 11);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, MoveFocus, 12);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, AddMoveFocusRequested, 13);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, RemoveMoveFocusRequested, 14);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, AddGotFocus, 15);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, RemoveGotFocus, 16);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, AddLostFocus, 17);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, RemoveLostFocus, 18);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, AddAcceleratorKeyPressed, 19);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, RemoveAcceleratorKeyPressed, 20);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, GetParentWindow, 21);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, PutParentWindow, 22);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, NotifyParentWindowPositionChanged, 23);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, Close, 24);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2ControllerVtbl, GetCoreWebView2, 25);

struct ICoreWebView2Controller {
  const ICoreWebView2ControllerVtbl* vtbl;

  // The runtime calls the handler later, so it must live as long as the registration. The token is
  // what RemoveAcceleratorKeyPressed takes.
  Error AddAcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                 EventRegistrationToken* token) const;
  // Meant for when the parent window moves, so that the browser can place its popups and dialogs
  // anew.
  Error NotifyParentWindowPositionChanged() const;
  // The reason is a COREWEBVIEW2_MOVE_FOCUS_REASON value widened to a word: 0 is programmatic, 1
  // next, 2 previous.
  Error MoveFocus(std::uintptr_t reason) const;
};

}  // namespace webview2::edge
