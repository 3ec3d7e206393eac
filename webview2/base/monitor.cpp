#include "webview2/base/monitor.h"

#include "webview2/base/win32.h"
#include "webview2/base/window_geometry.h"

namespace webview2 {

std::uint32_t windowDpi(HWND window) noexcept {
  // Windows 10 1607 and later (else 96); the window's own answer already
  // accounts for the process's DPI awareness and the monitor the window is on.
  static const auto get_dpi_for_window = w32::LateProc<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
  if (get_dpi_for_window == nullptr || window == nullptr) return kDefaultDpi;
  const UINT dpi = get_dpi_for_window(window);
  return dpi == 0 ? kDefaultDpi : dpi;
}

Rect workAreaOf(HWND window) noexcept {
  // A system without these still gets a window, not fitted to the screen.
  static const auto monitor_from_window =
      w32::LateProc<HMONITOR(WINAPI*)(HWND, DWORD)>(L"user32.dll", "MonitorFromWindow");
  static const auto get_monitor_info =
      w32::LateProc<BOOL(WINAPI*)(HMONITOR, MONITORINFO*)>(L"user32.dll", "GetMonitorInfoW");
  if (monitor_from_window == nullptr || get_monitor_info == nullptr) return {};
  HMONITOR monitor = monitor_from_window(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !get_monitor_info(monitor, &info)) return {};
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace webview2
