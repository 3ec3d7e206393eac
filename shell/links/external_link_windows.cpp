#include "shell/links/external_link_windows.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shell/links/external_link.h"
#include "webview2/base/log.h"

namespace tarnwick {

namespace {

void launch(std::string_view url) {
  static LaunchGate gate;
  if (!openableExternally(url)) return;
  // The session's last input, not this program's: the page's windows belong
  // to the runtime's processes, so a click on the page never reaches ours.
  // Read before the clock, so that the clock is never the older of the two.
  LASTINPUTINFO last_input{};
  last_input.cbSize = sizeof last_input;
  if (!::GetLastInputInfo(&last_input)) return;
  const std::uint64_t now = ::GetTickCount64();
  const std::optional<std::uint64_t> input = inputTick(now, last_input.dwTime);
  if (!input || !gate.admit(now, *input)) return;
  // Printable ASCII only (openableExternally), so each byte is its own unit.
  const std::wstring wide(url.begin(), url.end());
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No error box: a page must not be able to put the shell's dialogs in
  // front of the user. Not SEE_MASK_NOASYNC: this thread lives on and keeps
  // its loop running, which is what an asynchronous activation needs.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  // The URL is the one argument, the registered handler's "%1"; no
  // parameters and no working folder of the page's choosing.
  info.lpFile = wide.c_str();
  info.lpParameters = nullptr;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  const BOOL opened = ::ShellExecuteExW(&info);
  gate.launched(::GetTickCount64());
  if (!opened) {
    // A page that keeps its activation can ask again and again.
    webview2::log::Println(
        "Warning: the default browser could not be opened: error " + std::to_string(::GetLastError()),
        webview2::log::LineKind::PageCaused);
  }
}

}  // namespace

void openExternally(std::string_view url) noexcept {
  // Out of memory: the link is not opened, as before this existed.
  try {
    launch(url);
  } catch (...) {
  }
}

}  // namespace tarnwick
