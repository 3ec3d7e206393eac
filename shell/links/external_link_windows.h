#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/links/external_link.h"
#include "webview2/base/error.h"

namespace tarnwick {

inline constexpr wchar_t kPressListenerClass[] = L"TarnwickPresses";

// Opens refused links the user clicked in the default browser. A launch needs
// a press of the user's since the last one (LaunchGate): the page's windows
// belong to the runtime's processes, so a click on the page never reaches
// ours as a window message, and the session's last input time counts every
// pointer move. The presses are heard as raw input, keyboard and mouse, with
// RIDEV_INPUTSINK (in the foreground or not, whichever process has the
// focus), by a message-only window of the window thread's; the registrations
// go when that window does. Created, started and used on the window thread.
class ExternalLinks {
 public:
  ExternalLinks() = default;
  ExternalLinks(const ExternalLinks&) = delete;
  ExternalLinks& operator=(const ExternalLinks&) = delete;
  ~ExternalLinks();

  // Starts hearing presses. Until it has, and after it failed, no link opens.
  webview2::Error Start() noexcept;

  // Opens `url` in the user's default browser when openableExternally allows it
  // and the gate admits it; anything else is dropped without a word, as a
  // refused navigation always was. Outside runtime callbacks only: it reads
  // the presses still queued first.
  void Open(std::string_view url) noexcept;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  void Heard(HRAWINPUT input) noexcept;
  void Launch(std::string_view url);

  HWND window_ = nullptr;
  PressWatch presses_;
  std::optional<std::uint64_t> last_press_ms_;
  LaunchGate gate_;
};

}  // namespace tarnwick
