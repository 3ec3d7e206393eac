/*
 * Forwards the window-data accessors to the pointer-sized calls, which 64-bit user32 exports.
 */
#include "webview2/w32/w32.h"

namespace webview2::w32 {

LONG_PTR GetWindowLong(HWND window, int index) noexcept { return GetWindowLongPtrW(window, index); }

LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value) noexcept {
  return SetWindowLongPtrW(window, index, value);
}

}  // namespace webview2::w32
