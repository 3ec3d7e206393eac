#include "shell/startup_failure.h"

namespace tarnwick {

bool isRuntimeMissingResult(std::uint32_t result) noexcept {
  // HRESULTs of ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND: what the lookup
  // answers when the runtime's registry key or its folder is absent. Anything
  // else (access denied, a broken profile folder) is a different fault, and
  // telling that user to install the runtime would send them the wrong way.
  return result == 0x80070002u || result == 0x80070003u;
}

bool runtimeMissing(const webview2::Error& error) noexcept {
  for (webview2::Error e = error; e; e = e.unwrap()) {
    if (isRuntimeMissingResult(e.code())) return true;
  }
  return false;
}

std::string failureBoxText(const webview2::Error& error) {
  if (runtimeMissing(error)) {
    return "Tarnwick needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
           "computer.\n\n"
           "Download the Evergreen WebView2 Runtime from Microsoft at "
           "https://developer.microsoft.com/microsoft-edge/webview2/ (or ask your administrator to "
           "install it), then start Tarnwick again.";
  }
  std::string text = "Tarnwick could not start.\n\n";
  text.append(error.message());
  // Stays empty when `error` wraps nothing, and then no second line is added.
  webview2::Error innermost;
  for (webview2::Error e = error.unwrap(); e; e = e.unwrap()) innermost = e;
  if (innermost) {
    text.append("\n");
    text.append(innermost.message());
  }
  return text;
}

}  // namespace tarnwick
