#pragma once

// What a user is told when start-up fails. The log lines are for launchers
// and support; the person who double-clicked the program needs a sentence,
// and when the WebView2 runtime is missing, what to install.

#include <cstdint>
#include <string>
#include <string_view>

#include "webview2/base/error.h"

namespace tarnwick {

// Whether the embedding said that the WebView2 runtime is not installed, in
// the error or any error it wraps.
bool runtimeMissing(const webview2::Error& error) noexcept;

// The text of the box for a start-up that ended with `error`: the fatal line,
// and the innermost line that led to it (the loader's answer, say).
std::string failureBoxText(const webview2::Error& error);

inline constexpr std::string_view kFailureBoxTitle = "Tarnwick";

}  // namespace tarnwick
