#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "shell/reports/log_rotation.h"
#include "webview2/base/error.h"

namespace tarnwick {

// Where the log file and crash reports live: %LocalAppData%\Dorvenmoor\Tarnwick\logs.
// Fails as the profile folder does when %LocalAppData% is undefined. Creates nothing.
webview2::Result<std::string> logFolder();

constexpr std::uint64_t kLogFileCap = 1024 * 1024;

// From now on every line the program logs also goes, sanitised, to
// <folder>\tarnwick.log, which is kept under `cap` bytes with one predecessor
// (tarnwick.log.1); only the `role` Owner, the instance that holds the
// profile, ever rotates it (log_rotation.h). The folder is made when missing.
// A log that cannot be written costs its lines and nothing else; the error
// returned (the folder could not be made) is for standard error only, and the
// file is still tried at every line, so a folder made later is used. Call
// once, on the thread that starts the program.
webview2::Error startLogFile(const std::string& folder, LogRole role, std::uint64_t cap = kLogFileCap) noexcept;

}  // namespace tarnwick
