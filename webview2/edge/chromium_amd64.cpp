#include <windows.h>

#include "webview2/edge/chromium.h"
#include "webview2/w32/records.h"
#include "webview2/w32/w32.h"

namespace webview2::edge {

// The runtime's put_Bounds takes the rectangle by value; at 16 bytes the x64
// calling convention passes it as the address of a copy, so the address of
// ours is the argument word.
void Chromium::Resize() {
  if (!controller) return;
  w32::Rect bounds{};
  w32::GetClientRect(reinterpret_cast<HWND>(hwnd), &bounds);
  controller->vtbl->PutBounds.CallMethod(Self(controller.Get()), &bounds);
}

}  // namespace webview2::edge
