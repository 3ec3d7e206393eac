#include "webview2/host/host.h"
#include "webview2/base/monitor.h"
#include "webview2/base/win32.h"
#include "webview2/base/window_geometry.h"
#include "webview2/host/window_registry.h"

namespace webview2 {

LRESULT CALLBACK wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  webview* host = getWindowContext(reinterpret_cast<std::uintptr_t>(window));
  if (host == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return host->handleMessage(window, message, wparam, lparam);
}

namespace {

void callHook(const std::function<void(std::uintptr_t window)>& hook, HWND window) noexcept {
  if (!hook) return;
  try {
    hook(reinterpret_cast<std::uintptr_t>(window));
  } catch (...) {
    // The window goes on (or goes) all the same.
  }
}

}  // namespace

LRESULT webview::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (notifications_ && notifications_->HandleMessage(message, wparam, lparam)) return 0;
  if (badge_) badge_->HandleMessage(message);
  switch (message) {
    case WM_DESTROY:
      // However the window closes, its notification-area icon goes with it.
      notifications_.reset();
      // The window is remembered as it was before the page's fullscreen.
      if (full_screen_) SetPageFullScreen(false);
      callHook(closing_, window);
      Terminate();
      return 0;
    case WM_QUERYENDSESSION:
      // What the window is now is kept, in case the process is ended before
      // it hears the end; a page's fullscreen would be kept for the window's
      // place, and is left only once the session really ends.
      if (!full_screen_) callHook(session_ending_, window);
      return TRUE;
    case WM_ENDSESSION:
      // The process is ended once this returns, and the window never destroyed.
      if (wparam != FALSE) {
        if (full_screen_) SetPageFullScreen(false);
        callHook(session_ending_, window);
      }
      return 0;
    case WM_MOVE:
    case WM_MOVING: browser_.NotifyParentWindowPositionChanged(); return 0;
    case WM_SIZE:
      // Minimised, the client area is empty: the page is hidden (it keeps
      // running, and sees itself hidden) rather than reflowed to nothing.
      if (wparam == SIZE_MINIMIZED) {
        minimised_ = true;
        browser_.SetVisible(false);
        return 0;
      }
      browser_.Resize();
      if (minimised_) {
        minimised_ = false;
        browser_.SetVisible(true);
        // The activation on a restore comes while the window is still
        // minimised, when the browser cannot take the focus.
        if (autofocus_) browser_.Focus();
      }
      return 0;
    case WM_ACTIVATE:
      // The high word only says whether the window is minimised.
      if (LOWORD(wparam) != WA_INACTIVE && autofocus_) browser_.Focus();
      return 0;
    case WM_SETFOCUS:
      // The window itself got the keys (Windows gives them back to it after a
      // dialog or another window): they belong to the page.
      // After the message: the window also gets it when the browser's own
      // window goes with its process, inside the runtime's failure event.
      if (autofocus_ && !holding_focus_) RunLater([this] { browser_.Focus(); });
      return ::DefWindowProcW(window, message, wparam, lparam);
    case WM_EXITSIZEMOVE:
      if (autofocus_) browser_.Focus();
      return ::DefWindowProcW(window, message, wparam, lparam);
    case WM_CLOSE: ::DestroyWindow(window); return 0;
    case WM_GETMINMAXINFO: {
      // Fullscreen covers the monitor, beyond the work area the limits keep to.
      if (full_screen_) return 0;
      const Rect work = workAreaOf(window);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const auto point = [](POINT p) { return Point{p.x, p.y}; };
      TrackSizes sizes{point(info->ptMaxSize), point(info->ptMinTrackSize), point(info->ptMaxTrackSize)};
      applyScaledSizeLimits(sizes, minsz_, maxsz_, dpi_, {work.Right - work.Left, work.Bottom - work.Top});
      info->ptMaxSize = {sizes.PtMaxSize.X, sizes.PtMaxSize.Y};
      info->ptMinTrackSize = {sizes.PtMinTrackSize.X, sizes.PtMinTrackSize.Y};
      info->ptMaxTrackSize = {sizes.PtMaxTrackSize.X, sizes.PtMaxTrackSize.Y};
      return 0;
    }
    case WM_DPICHANGED: {
      // The window reached a monitor of another scale. The new scale first, so
      // the size limits asked for during the move below are already in step;
      // then the rectangle Windows suggests, which keeps the window the same
      // size to the eye and under the pointer.
      const std::uint32_t dpi = LOWORD(wparam);
      dpi_ = dpi == 0 ? kDefaultDpi : dpi;
      if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_NCLBUTTONDOWN: {
      // Taking the keys from the browser closes the page's open popups before
      // a move or size starts; once the click (or the loop it started) is
      // over, they go back to the page.
      holding_focus_ = true;
      ::SetFocus(window);
      const LRESULT result = ::DefWindowProcW(window, message, wparam, lparam);
      holding_focus_ = false;
      // The click may have closed or minimised the window.
      if (autofocus_ && hwnd_.load() == window && !::IsIconic(window)) browser_.Focus();
      return result;
    }
    case WM_NCDESTROY:
      // The last message of the window: Windows may give its handle value to
      // another window from now on, which must not reach this host.
      removeWindowContext(reinterpret_cast<std::uintptr_t>(window), this);
      hwnd_.store(nullptr);
      return ::DefWindowProcW(window, message, wparam, lparam);
    default: return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void webview::SetSize(std::intptr_t width, std::intptr_t height, Hint hint) {
  HWND window = hwnd_.load();
  if (window == nullptr) return;  // the window is gone
  const auto style = styleForHint(static_cast<std::uint32_t>(::GetWindowLongPtrW(window, GWL_STYLE)), hint);
  ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
  if (hint == HintMax) {
    maxsz_ = {cutToInt32(width), cutToInt32(height)};
    return;
  }
  if (hint == HintMin) {
    minsz_ = {cutToInt32(width), cutToInt32(height)};
    return;
  }
  // Frame the client area with the style the window now has: a fixed window's
  // thinner frame would otherwise leave it larger than asked for.
  RECT r{0, 0, cutToInt32(width), cutToInt32(height)};
  ::AdjustWindowRect(&r, style, FALSE);
  ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  browser_.Resize();
}

}  // namespace webview2
