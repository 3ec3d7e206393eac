/*
 * Words the start-up failure box from one error: a fixed install hint when the error carries the
 * runtime-missing mark, otherwise its own message with the deepest wrapped one below.
 */
#include "shell/startup/startup_failure.h"

namespace tarnwick {

bool runtimeMissing(const webview2::Error& error) noexcept {
  return error.marked(webview2::Mark::RuntimeMissing);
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
  webview2::Error innermost;
  // For A wrapping B wrapping C this leaves C, and B is not shown. With nothing wrapped, innermost
  // stays false and no further line is added.
  for (webview2::Error e = error.unwrap(); e; e = e.unwrap()) innermost = e;
  if (innermost) {
    text.append("\n");
    text.append(innermost.message());
  }
  return text;
}

}  // namespace tarnwick
