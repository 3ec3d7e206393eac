#include "webview2/monitor.h"

#include "webview2/w32/w32.h"
#include "webview2/window_geometry.h"

namespace webview2 {
namespace {

// Bound without the w32 table's fatal fallback: a system without one of these
// still gets a window, at 96 DPI or without fitting it to the screen.
template <typename Signature>
Signature* optionalProc(const char* name) noexcept {
  static_assert(sizeof(Signature*) == sizeof(FARPROC));
  HMODULE module = w32::user32.Handle();
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Signature*>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

std::uint32_t windowDpi(HWND window) noexcept {
  // Windows 10 1607 and later; the window's own answer already accounts for
  // the process's DPI awareness and the monitor the window is on.
  static auto* const get_dpi_for_window = optionalProc<UINT WINAPI(HWND)>("GetDpiForWindow");
  if (get_dpi_for_window == nullptr || window == nullptr) return kDefaultDpi;
  const UINT dpi = get_dpi_for_window(window);
  return dpi == 0 ? kDefaultDpi : dpi;
}

w32::Rect workAreaOf(HWND window) noexcept {
  static auto* const monitor_from_window = optionalProc<HMONITOR WINAPI(HWND, DWORD)>("MonitorFromWindow");
  static auto* const get_monitor_info = optionalProc<BOOL WINAPI(HMONITOR, MONITORINFO*)>("GetMonitorInfoW");
  if (monitor_from_window == nullptr || get_monitor_info == nullptr) return {};
  HMONITOR monitor = monitor_from_window(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !get_monitor_info(monitor, &info)) return {};
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace webview2
