#pragma once

// What the host needs to know about the screen a window is on: its scale and
// the part of it not covered by the taskbar.

#include <windows.h>

#include <cstdint>

#include "webview2/base/window_geometry.h"

namespace webview2 {

// The window's DPI: the scale Windows draws it at (96 for a process that is
// not DPI aware, whatever the monitor). 96 when Windows cannot tell.
std::uint32_t windowDpi(HWND window) noexcept;

// The work area of the monitor that holds most of the window; empty when
// Windows cannot tell.
Rect workAreaOf(HWND window) noexcept;

}  // namespace webview2
