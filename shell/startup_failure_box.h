#pragma once

// Start-up failures in a message box, for users who never see standard error.

namespace tarnwick {

// From now on every fatal log line also shows one message box titled
// "Tarnwick" with an error icon, and the process ends when it is closed: the
// runtime-missing box when the loader reported no WebView2 runtime, otherwise
// a short box naming what failed. Nothing is shown when standard error goes
// to a file or a pipe: whoever redirected it reads the log. Call it first
// thing in main, before anything that can fail, and once.
void showStartupFailures() noexcept;

// Whether standard error is a file or a pipe.
bool standardErrorIsRedirected() noexcept;

}  // namespace tarnwick
