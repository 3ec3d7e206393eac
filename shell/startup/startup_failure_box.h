#pragma once

// Start-up failures in a message box, for users who never see standard error.

#include "webview2/base/error.h"

namespace tarnwick {

// Ends a start-up that failed with `error`: logs the lines that led to it
// (the errors it wraps, innermost first), then its own as the fatal line;
// shows one message box titled "Tarnwick" with an error icon (the
// runtime-missing box when the loader reported no WebView2 runtime, otherwise
// a short box naming what failed); and ends the process with status 1 once
// the box is closed. Nothing is shown when standard error goes to a file or a
// pipe: whoever redirected it reads the log.
[[noreturn]] void exitWithStartupFailure(const webview2::Error& error) noexcept;

// Whether standard error is a file or a pipe.
bool standardErrorIsRedirected() noexcept;

}  // namespace tarnwick
