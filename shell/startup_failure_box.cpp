#include "shell/startup_failure_box.h"

#include <windows.h>

#include <string>
#include <vector>

#include "shell/startup_failure.h"
#include "webview2/log.h"
#include "webview2/w32/utf16.h"

namespace tarnwick {
namespace {

// The failure the fatal hook shows; set once, just before the fatal line.
const webview2::Error* failure = nullptr;

void showBox(std::string_view) noexcept {
  if (failure == nullptr) return;
  try {
    const std::string text = failureBoxText(*failure);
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
  static const webview2::Error kept = error;
  failure = &kept;
  if (!standardErrorIsRedirected()) webview2::log::SetFatalHook(&showBox);
  webview2::log::Fatal(error.message());
}

}  // namespace tarnwick
