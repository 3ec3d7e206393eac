#include "webview2/host/notification_area.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace webview2 {
namespace {

// The icon's number among the window's (one icon: any constant).
constexpr UINT kIconNumber = 1;
constexpr UINT_PTR kWakeTimer = 0x4E1;

template <std::size_t N>
void CopyInto(wchar_t (&field)[N], std::u16string_view text) noexcept {
  const std::size_t count = std::min(text.size(), N - 1);
  std::copy_n(reinterpret_cast<const wchar_t*>(text.data()), count, field);
  field[count] = L'\0';
}

NOTIFYICONDATAW Data(HWND window, UINT flags) noexcept {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kIconNumber;
  data.uFlags = flags;
  return data;
}

}  // namespace

NotificationArea::NotificationArea(HWND window, std::uintptr_t icon_id, std::wstring tip) noexcept
    : window_(window),
      icon_id_(icon_id),
      tip_(std::move(tip)),
      taskbar_created_(::RegisterWindowMessageW(L"TaskbarCreated")) {}

NotificationArea::~NotificationArea() {
  Remove();
}

bool NotificationArea::Add() noexcept {
  if (added_) return true;
  NOTIFYICONDATAW data = Data(window_, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  data.uCallbackMessage = kCallbackMessage;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const int small = ::GetSystemMetrics(SM_CXSMICON);
  data.hIcon = static_cast<HICON>(
      icon_id_ != 0 ? ::LoadImageW(instance, MAKEINTRESOURCEW(icon_id_), IMAGE_ICON, small, small, LR_SHARED)
                    : ::LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_ICON, small, small, LR_SHARED));
  CopyInto(data.szTip, std::u16string_view(reinterpret_cast<const char16_t*>(tip_.c_str()), tip_.size()));
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) return false;
  added_ = true;
  // Version 4: the callback says which event in the low word and the balloon
  // messages come as Windows Vista and later send them.
  data.uVersion = NOTIFYICON_VERSION_4;
  ::Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

bool NotificationArea::ShowBalloon(std::u16string_view title, std::u16string_view body) noexcept {
  if (window_ == nullptr || !Add()) return false;
  NOTIFYICONDATAW data = Data(window_, NIF_INFO);
  CopyInto(data.szInfoTitle, title);
  CopyInto(data.szInfo, body);
  // The app's own icon in the balloon (the toast's on Windows 10 and 11).
  data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void NotificationArea::HideBalloon() noexcept {
  if (!added_) return;
  NOTIFYICONDATAW data = Data(window_, NIF_INFO);
  ::Shell_NotifyIconW(NIM_MODIFY, &data);  // empty text takes it down
}

void NotificationArea::Remove() noexcept {
  if (window_ != nullptr) ::KillTimer(window_, kWakeTimer);
  if (!added_) return;
  NOTIFYICONDATAW data = Data(window_, 0);
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  added_ = false;
}

void NotificationArea::WakeAfter(std::uint32_t delay_ms) noexcept {
  if (window_ != nullptr) ::SetTimer(window_, kWakeTimer, delay_ms == 0 ? 1 : delay_ms, nullptr);
}

void NotificationArea::AskForAttention() noexcept {
  if (window_ == nullptr || ::GetForegroundWindow() == window_) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof(flash);
  flash.hwnd = window_;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  ::FlashWindowEx(&flash);
}

void NotificationArea::BringForward() noexcept {
  if (window_ == nullptr) return;
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
}

void NotificationArea::Tell(Event event) noexcept {
  if (!listener_) return;
  try {
    listener_(event);
  } catch (...) {
    // A listener that throws loses its event; the window goes on.
  }
}

bool NotificationArea::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_TIMER && wparam == kWakeTimer) {
    ::KillTimer(window_, kWakeTimer);
    Tell(Event::Wake);
    return true;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // Explorer started again without the icon: it is added again if it was there.
    if (added_) {
      added_ = false;
      Add();
    }
    return false;  // others may want it too
  }
  if (message != kCallbackMessage || HIWORD(lparam) != kIconNumber) return false;
  switch (LOWORD(lparam)) {
    case NIN_BALLOONUSERCLICK: Tell(Event::BalloonClicked); break;
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE: Tell(Event::BalloonEnded); break;
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_LBUTTONUP: Tell(Event::IconClicked); break;
    default: break;
  }
  return true;
}

}  // namespace webview2
