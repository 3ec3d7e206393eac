#pragma once

#include <cstdint>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"
#include "webview2/edge/values.h"

namespace webview2::edge {

struct ICoreWebView2AcceleratorKeyPressedEventHandler;

// ICoreWebView2Controller, in the runtime's published order.
struct _ICoreWebView2ControllerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetIsVisible;
  ComProc PutIsVisible;
  ComProc GetBounds;
  ComProc PutBounds;
  ComProc GetZoomFactor;
  ComProc PutZoomFactor;
  ComProc AddZoomFactorChanged;
  ComProc RemoveZoomFactorChanged;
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
  ComProc GetCoreWebView2;
};
WEBVIEW2_EDGE_SLOT_COUNT(_ICoreWebView2ControllerVtbl, 26);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(_ICoreWebView2ControllerVtbl);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, GetIsVisible, 3);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, PutIsVisible, 4);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, GetBounds, 5);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, PutBounds, 6);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, GetZoomFactor, 7);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, PutZoomFactor, 8);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, AddZoomFactorChanged, 9);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, RemoveZoomFactorChanged, 10);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, SetBoundsAndZoomFactor, 11);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, MoveFocus, 12);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, AddMoveFocusRequested, 13);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, RemoveMoveFocusRequested, 14);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, AddGotFocus, 15);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, RemoveGotFocus, 16);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, AddLostFocus, 17);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, RemoveLostFocus, 18);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, AddAcceleratorKeyPressed, 19);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, RemoveAcceleratorKeyPressed, 20);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, GetParentWindow, 21);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, PutParentWindow, 22);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, NotifyParentWindowPositionChanged, 23);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, Close, 24);
WEBVIEW2_EDGE_SLOT_AT(_ICoreWebView2ControllerVtbl, GetCoreWebView2, 25);

struct ICoreWebView2Controller {
  const _ICoreWebView2ControllerVtbl* vtbl;

  Error AddAcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                 _EventRegistrationToken* token) const;
  Error NotifyParentWindowPositionChanged() const;
  Error MoveFocus(std::uintptr_t reason) const;
};

}  // namespace webview2::edge
