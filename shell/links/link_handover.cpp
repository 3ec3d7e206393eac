/*
 * Carries a link between two processes as one WM_COPYDATA message. The sender waits in
 * handLinkOver while the receiver's window procedure judges the bytes and offers an accepted page
 * to the stored callback. The procedure's TRUE or FALSE travels back as the sender's answer.
 */
#include "shell/links/link_handover.h"

#include <string>

#include "shell/links/app_link.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

// A running instance that does not answer within this is treated as gone.
constexpr UINT kSendTimeoutMs = 5000;

}  // namespace

LinkReceiver::~LinkReceiver() {
  // DestroyWindow works only on the thread that created the window, so destruction belongs there
  // too.
  if (window_ != nullptr) ::DestroyWindow(window_);
}

webview2::Error LinkReceiver::Create(Open open) noexcept {
  // Stored before the window exists, so no message can find the callback unset.
  open_ = std::move(open);
  auto [window, error] =
      webview2::w32::NewMessageWindow(kLinkReceiverClass, &LinkReceiver::Procedure, this, "the link receiver");
  if (error) return error;
  window_ = window;
  return {};
}

LRESULT CALLBACK LinkReceiver::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  auto* self = webview2::w32::MessageWindowOwner<LinkReceiver>(window, message, lparam);
  if (message != WM_COPYDATA || self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  try {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // A null structure is judged with tag 0, which is not kHandoverTag, so it is refused and
    // logged like any wrong tag.
    const AppPage page = data == nullptr ? appPageFromHandover(0, nullptr, 0)
                                         : appPageFromHandover(data->dwData, data->lpData, data->cbData);
    if (!page) {
      webview2::log::Println("A link handed over was not opened: " + std::string(describe(page.refusal)),
                             webview2::log::LineKind::PageCaused);
      return FALSE;
    }
    return self->open_ && self->open_(page.url) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;  // out of memory: the link is lost, the window is not
  }
}

bool handLinkOver(HWND receiver, DWORD process_id, std::string_view link) noexcept {
  // The user started this process, so it may pass the foreground on.
  ::AllowSetForegroundWindow(process_id);
  COPYDATASTRUCT data{};
  data.dwData = static_cast<ULONG_PTR>(kHandoverTag);
  data.cbData = static_cast<DWORD>(link.size());
  data.lpData = const_cast<char*>(link.data());
  DWORD_PTR taken = FALSE;
  const LRESULT sent = ::SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeoutMs, &taken);
  // A zero `sent` means a timeout or failed delivery; `taken` counts only after a reply, and a
  // refusal leaves it FALSE.
  return sent != 0 && taken == TRUE;
}

}  // namespace tarnwick
