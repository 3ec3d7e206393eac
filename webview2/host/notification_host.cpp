// The host's notification-area icon and taskbar badge: each made when a page
// first needs it, so a program whose pages notify nothing never shows one.

#include <string>

#include "webview2/base/utf16.h"
#include "webview2/host/host.h"

namespace webview2 {

NotificationArea* webview::Notifications() noexcept {
  if (notifications_) return notifications_.get();
  HWND window = hwnd_.load();
  if (window == nullptr) return nullptr;
  try {
    const auto tip = w32::StringToUtf16(icon_tip_);
    notifications_ = std::make_unique<NotificationArea>(
        window, icon_id_, tip ? std::wstring(tip->begin(), tip->end()) : std::wstring(L"Notifications"));
  } catch (...) {
    return nullptr;
  }
  return notifications_.get();
}

void webview::SetAppBadge(const AppBadge& badge) noexcept {
  HWND window = hwnd_.load();
  if (window == nullptr) return;
  if (!badge_) {
    try {
      badge_ = std::make_unique<TaskbarBadge>(window);
    } catch (...) {
      return;
    }
  }
  badge_->Set(badge);
}

}  // namespace webview2
