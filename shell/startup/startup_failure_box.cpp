#include "shell/startup/startup_failure_box.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/startup/startup_failure.h"
#include "webview2/base/log.h"
#include "webview2/base/utf16.h"

namespace tarnwick {
namespace {

void showBox(const webview2::Error& failure) noexcept {
  try {
    const std::string text = failureBoxText(failure);
    const auto wide_text = webview2::w32::StringToUtf16(text);
    const auto wide_title = webview2::w32::StringToUtf16(kFailureBoxTitle);
    if (!wide_text || !wide_title) return;
    // No owner: the host window may be half made, or gone. MB_SETFOREGROUND
    // because a failure before the first window leaves nothing in front.
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wide_text->c_str()),
                  reinterpret_cast<const wchar_t*>(wide_title->c_str()),
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
  } catch (...) {
    // Out of memory: the process ends with its log lines only.
  }
}

}  // namespace

bool standardErrorIsRedirected() noexcept {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(handle) & ~FILE_TYPE_REMOTE;
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void exitWithStartupFailure(const webview2::Error& error) noexcept {
  try {
    std::vector<std::string> lines;
    for (webview2::Error e = error.unwrap(); e; e = e.unwrap()) lines.push_back(e.message());
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) webview2::log::Println(*line);
  } catch (...) {
    // Out of memory: the fatal line still goes out.
  }
  webview2::log::Println(error.message());
  // Once: the box's own loop dispatches the window's messages, and a failure
  // reported from there ends the process without a second box.
  static std::atomic<bool> showing{false};
  if (!showing.exchange(true) && !standardErrorIsRedirected()) showBox(error);
  std::_Exit(1);
}

}  // namespace tarnwick
