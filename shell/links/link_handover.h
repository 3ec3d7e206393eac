#pragma once

// Links handed from a later start to the running instance: the later start
// sends the link, and nothing else, as WM_COPYDATA to a message-only window
// of the running instance's. Any program in the session can send to that
// window, so the receiver judges each message as a link from anyone.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "webview2/base/error.h"

namespace tarnwick {

inline constexpr wchar_t kLinkReceiverClass[] = L"TarnwickLinks";

// The running instance's end: a message-only window on the window thread.
// Each message is judged at once (appPageFromHandover); a page that passes
// goes to `open`, anything else is logged in one line (a line anyone in the
// session can cause, as often as they like) and changes nothing. `open`
// answers whether the page will open: false when it cannot (the window is
// gone or closing, the loop has ended), and the sender is told so. It runs
// inside the message's handling, which may be nested in a runtime callback:
// it must only hand the page on (the host's Dispatch).
class LinkReceiver {
 public:
  using Open = std::function<bool(std::string page)>;

  LinkReceiver() = default;
  LinkReceiver(const LinkReceiver&) = delete;
  LinkReceiver& operator=(const LinkReceiver&) = delete;
  ~LinkReceiver();

  webview2::Error Create(Open open) noexcept;
  HWND Window() const noexcept { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  HWND window_ = nullptr;
  Open open_;
};

// The later start's end: sends `link` to `receiver`, a window of process
// `process_id`, and lets that process take the foreground. True only when
// the receiver took the link to open it; false when it could not be
// delivered (the window went, or its thread hangs) or was refused.
bool handLinkOver(HWND receiver, DWORD process_id, std::string_view link) noexcept;

}  // namespace tarnwick
