// The page's fullscreen: the window covers its monitor without caption and
// frame, and gets back exactly what it had when the page leaves.

#include "webview2/host/host.h"

namespace webview2 {

void webview::SetPageFullScreen(bool full_screen) noexcept {
  HWND window = hwnd_.load();
  if (window == nullptr || full_screen == full_screen_) return;
  if (full_screen) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetWindowPlacement(window, &placement) ||
        !::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return;  // the page stays fullscreen inside the window, as without this
    }
    style_before_full_screen_ = ::GetWindowLongPtrW(window, GWL_STYLE);
    placement_before_full_screen_ = placement;
    full_screen_ = true;
    // Not maximised meanwhile: the placement remembers that, and gives it
    // back by maximising again. The size limits are off while this lasts
    // (WM_GETMINMAXINFO).
    ::SetWindowLongPtrW(window, GWL_STYLE,
                        (style_before_full_screen_ & ~(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE)) | WS_POPUP);
    const RECT& r = monitor.rcMonitor;
    ::SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    full_screen_ = false;
    const bool shown = ::IsWindowVisible(window) != FALSE;
    // Shown, WS_MAXIMIZE comes back with the placement, which maximises the
    // window; hidden for its destruction, only the state is given back.
    const LONG_PTR style = shown ? style_before_full_screen_ & ~WS_MAXIMIZE : style_before_full_screen_ & ~WS_VISIBLE;
    ::SetWindowLongPtrW(window, GWL_STYLE, style);
    // The restored frame and the maximised state come back with the
    // placement; a window already hidden for its destruction stays hidden.
    WINDOWPLACEMENT placement = placement_before_full_screen_;
    if (!shown) {
      placement.showCmd = SW_HIDE;
    } else if (placement.showCmd == SW_SHOWMINIMIZED) {
      placement.showCmd = SW_SHOWNORMAL;
    }
    ::SetWindowPlacement(window, &placement);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  browser_.Resize();
}

}  // namespace webview2
