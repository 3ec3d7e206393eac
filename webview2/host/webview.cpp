#include "webview2/webview.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string_view>

#include "webview2/host/host.h"
#include "webview2/base/monitor.h"
#include "webview2/base/win32.h"
#include "webview2/base/window_geometry.h"
#include "webview2/host/window_registry.h"

namespace webview2 {

namespace {

// The class of every host window; other programs look for it (IsHostWindow).
constexpr wchar_t kHostClassName[] = L"webview";

// A solid brush of 0xRRGGBB for the window class, or 0 (no background of the
// window's own) when unset or when GDI cannot make one. The class holds it
// for the rest of the process, so each colour is made once and kept.
HBRUSH backgroundBrush(const std::optional<std::uint32_t>& rgb) {
  if (!rgb) return nullptr;
  static std::map<std::uint32_t, HBRUSH> made;
  auto [entry, inserted] = made.try_emplace(*rgb, nullptr);
  if (inserted || entry->second == nullptr) {
    const COLORREF color = RGB((*rgb >> 16) & 0xFF, (*rgb >> 8) & 0xFF, *rgb & 0xFF);
    entry->second = ::CreateSolidBrush(color);
  }
  return entry->second;
}

}  // namespace

webview::webview(browser& embedded, bool autofocus)
    : mainthread_(::GetCurrentThreadId()),
      browser_(embedded),
      autofocus_(autofocus),
      dispatchq_([thread = mainthread_]() { return ::PostThreadMessageW(thread, WM_APP, 0, 0) != 0; }) {}

webview::~webview() {
  if (HWND window = hwnd_.load()) {
    removeWindowContext(reinterpret_cast<std::uintptr_t>(window), this);
  }
  stopWatchingWakeUps(*this);
}

Error webview::CreateWithOptions(const WindowSpec& window_spec) {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(0, nullptr, &module);

  const int icon_width = ::GetSystemMetrics(SM_CXICON);
  const int icon_height = ::GetSystemMetrics(SM_CYICON);
  const int small_width = ::GetSystemMetrics(SM_CXSMICON);
  const int small_height = ::GetSystemMetrics(SM_CYSMICON);
  HINSTANCE icon_instance = nullptr;
  std::uintptr_t icon_name = 32512;  // IDI_APPLICATION
  if (window_spec.IconId != 0) {
    icon_instance = module;
    icon_name = window_spec.IconId;
  }
  const wchar_t* icon_resource = MAKEINTRESOURCEW(icon_name);
  HANDLE icon = ::LoadImageW(icon_instance, icon_resource, IMAGE_ICON, icon_width, icon_height, LR_SHARED);
  HANDLE small_icon = ::LoadImageW(icon_instance, icon_resource, IMAGE_ICON, small_width, small_height, LR_SHARED);

  const wchar_t* const class_name = kHostClassName;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &wndproc;
  wc.hInstance = module;
  wc.hIcon = static_cast<HICON>(icon);
  wc.lpszClassName = class_name;
  wc.hIconSm = static_cast<HICON>(small_icon);
  const HBRUSH background = backgroundBrush(window_spec.Background);
  wc.hbrBackground = background;
  // A second host in the process finds the class registered; that failure is
  // expected and the first registration serves, but for its background,
  // which follows the newest host (below).
  const bool registered = ::RegisterClassExW(&wc) != 0;

  const auto title = w32::StringToUtf16(window_spec.Title);
  const Point size = windowSizeOrDefault(window_spec.Width, window_spec.Height);
  Point screen{0, 0};
  if (window_spec.Center) {
    screen.X = ::GetSystemMetrics(SM_CXSCREEN);
    screen.Y = ::GetSystemMetrics(SM_CYSCREEN);
  }
  // An empty or inverted frame is no placement: the window opens as if none was given.
  const WindowSpec::Placement* placement = nullptr;
  if (const auto& given = window_spec.InitialPlacement;
      given && given->Frame.Right > given->Frame.Left && given->Frame.Bottom > given->Frame.Top) {
    placement = &*given;
  }
  Point origin = windowOrigin(window_spec.Center, screen, size);
  Point created_size = size;
  if (placement) {
    origin = {placement->Frame.Left, placement->Frame.Top};
    const auto extent = [](std::int32_t low, std::int32_t high) {
      return cutToInt32(static_cast<std::intptr_t>(std::min<std::int64_t>(std::int64_t{high} - low, INT32_MAX)));
    };
    created_size = {extent(placement->Frame.Left, placement->Frame.Right),
                    extent(placement->Frame.Top, placement->Frame.Bottom)};
  }

  HWND created = ::CreateWindowExW(0, class_name, title ? w32::Wide(*title) : nullptr, kOverlappedWindowStyle, origin.X,
                                   origin.Y, created_size.X, created_size.Y, nullptr, nullptr, module, nullptr);
  if (created == nullptr) return Error(kNotCreatedMessage);  // nothing to configure, register or embed into
  hwnd_.store(created);
  if (!registered) ::SetClassLongPtrW(created, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(background));

  // The sizes asked for are at 96 DPI. Only the created window knows the scale
  // it is drawn at (its monitor's, or 96 for a process that is not DPI aware),
  // so it is scaled and fitted to the screen now, still hidden and before the
  // hook, so nobody sees the first size.
  // At 96 DPI a window that fits stays exactly where it was created, without
  // a further move. A placement given was already fitted by whoever chose it.
  dpi_ = windowDpi(created);
  Rect now{origin.X, origin.Y, origin.X + created_size.X, origin.Y + created_size.Y};
  RECT chosen{};
  if (!window_spec.Center && ::GetWindowRect(created, &chosen)) {
    now = {chosen.left, chosen.top, chosen.right, chosen.bottom};  // where Windows put it
  }
  const Rect placed = placement ? now : placeWindow(window_spec.Center, size, dpi_, screen, now, workAreaOf(created));
  if (placed.Left != now.Left || placed.Top != now.Top || placed.Right != now.Right || placed.Bottom != now.Bottom) {
    ::SetWindowPos(created, nullptr, placed.Left, placed.Top, placed.Right - placed.Left, placed.Bottom - placed.Top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const auto window = reinterpret_cast<std::uintptr_t>(created);
  if (window_spec.ConfigureWindow) window_spec.ConfigureWindow(window);
  closing_ = window_spec.Closing;
  session_ending_ = window_spec.SessionEnding;
  icon_id_ = window_spec.IconId;
  icon_tip_ = window_spec.Title;
  setWindowContext(window, this);

  ::ShowWindow(created, placement && placement->Maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  ::UpdateWindow(created);
  ::SetFocus(created);

  if (Error e = browser_.Embed(created)) return e;
  browser_.Resize();
  return Error();
}

void webview::Destroy() {
  // Once the window is gone there is nothing to close; posting to a null
  // handle would post to the calling thread instead.
  if (HWND window = hwnd_.load()) ::PostMessageW(window, WM_CLOSE, 0, 0);
}

void webview::Eval(std::string_view script) {
  browser_.Eval(script);
}

void webview::Init(std::string_view script) {
  browser_.Init(script);
}

void webview::Navigate(std::string_view url) {
  browser_.Navigate(url);
}

void webview::SetHtml(std::string_view html) {
  browser_.NavigateToString(html);
}

void webview::SetTitle(std::string_view title) {
  // A title that cannot be converted (an embedded NUL) leaves the window untitled.
  const auto wide = w32::StringToUtf16(title);
  ::SetWindowTextW(hwnd_.load(), wide ? w32::Wide(*wide) : L"");
}

void* webview::Window() {
  return hwnd_.load();
}

std::string webview::Url() {
  return browser_.Url();
}

double webview::Zoom() {
  return browser_.Zoom();
}

bool IsHostWindow(void* window) noexcept {
  wchar_t class_name[16] = {};
  const int length = ::GetClassNameW(static_cast<HWND>(window), class_name, 16);
  return length > 0 && std::wstring_view(class_name, static_cast<std::size_t>(length)) == kHostClassName;
}

webview* newHost(const HostOptions& options, browser& embedded) {
  auto* host = new webview(embedded, options.Autofocus);  // lives until the process ends
  watchWakeUpsOnThisThread(*host);
  if (host->CreateWithOptions(options.MainWindow)) return nullptr;
  return host;
}

}  // namespace webview2
