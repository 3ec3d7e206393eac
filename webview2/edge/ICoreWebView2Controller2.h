#pragma once

#include <cstdint>

#include "webview2/edge/ICoreWebView2Controller.h"
#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventHandler.h"
#include "webview2/edge/comproc.h"
#include "webview2/edge/handler.h"
#include "webview2/edge/slots.h"
#include "webview2/edge/values.h"

namespace webview2::edge {

inline constexpr Iid IID_ICoreWebView2Controller2{
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};

// ICoreWebView2Controller2: the controller's slots, then the default
// background colour. Older runtimes do not answer for it.
struct ICoreWebView2Controller2Vtbl {
  ICoreWebView2ControllerVtbl Controller;  // slots 0-25, the controller's own
  ComProc GetDefaultBackgroundColor;
  ComProc PutDefaultBackgroundColor;
};
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2Controller2Vtbl, 28);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Controller2Vtbl, Controller, 0);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Controller2Vtbl, GetDefaultBackgroundColor, 26);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Controller2Vtbl, PutDefaultBackgroundColor, 27);

struct ICoreWebView2Controller2 {
  const ICoreWebView2Controller2Vtbl* vtbl;

  Error PutDefaultBackgroundColor(COREWEBVIEW2_COLOR color) const;
};

// The controller's Controller2 face, with a reference the caller owns; an
// error (and null) when the runtime is too old to have it.
Result<ICoreWebView2Controller2*> QueryController2(const ICoreWebView2Controller* controller);

}  // namespace webview2::edge
