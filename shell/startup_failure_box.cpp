#include "shell/startup_failure_box.h"

#include <windows.h>

#include <string>

#include "shell/startup_failure.h"
#include "webview2/log.h"
#include "webview2/w32/utf16.h"

namespace tarnwick {
namespace {

// Written and read on the logging threads; start-up logs from the window
// thread only, so no lock is needed beyond what the logger's hooks give.
StartupFailureReport& report() {
  static StartupFailureReport* instance = new StartupFailureReport();  // lives until the process ends
  return *instance;
}

void observeLine(std::string_view message) noexcept {
  try {
    report().Observe(message);
  } catch (...) {
    // Out of memory: the box loses its detail, the log line is already out.
  }
}

void showBox(std::string_view fatal_line) noexcept {
  try {
    const std::string text = report().Text(fatal_line);
    const auto wide_text = webview2::w32::StringToUtf16(text);
    const auto wide_title = webview2::w32::StringToUtf16(kFailureBoxTitle);
    if (!wide_text || !wide_title) return;
    // No owner: the host window may be half made, or gone. MB_SETFOREGROUND
    // because a failure before the first window leaves nothing in front.
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wide_text->c_str()),
                  reinterpret_cast<const wchar_t*>(wide_title->c_str()),
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
  } catch (...) {
    // Out of memory: the process ends with its log line only.
  }
}

}  // namespace

bool standardErrorIsRedirected() noexcept {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(handle) & ~FILE_TYPE_REMOTE;
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void showStartupFailures() noexcept {
  if (standardErrorIsRedirected()) return;
  webview2::log::SetLineObserver(&observeLine);
  webview2::log::SetFatalHook(&showBox);
}

}  // namespace tarnwick
