#pragma once

#include <optional>
#include <string>

#include "webview2/base/error.h"

namespace tarnwick {

constexpr int kKeptCrashReports = 3;

// From now on an exception no handler takes, in any thread, writes a minidump
// <folder>\tarnwick-crash-<UTC time>-<process id>.dmp and a note naming it,
// deletes the oldest reports beyond kKeptCrashReports, and then lets the
// exception end the process as it did before (the previous filter decides).
// The dump holds the threads' stacks and the loaded modules, not the heap,
// where the pages' data lives. dbghelp.dll comes from the system folder only.
// An error means no reports will be written; the program goes on.
webview2::Error armCrashReports(const std::string& folder) noexcept;

// The name of the report the last run wrote, once: the note is removed as it
// is read, and a note that cannot be removed gives nothing, so the same crash
// is never told twice. A note that is not a report's name is removed unread.
std::optional<std::string> takeLastCrashReport(const std::string& folder) noexcept;

}  // namespace tarnwick
