#pragma once

#include <optional>
#include <string>

#include "webview2/base/error.h"

namespace tarnwick {

constexpr int kKeptCrashReports = 3;

// From now on an exception no handler takes, in any thread, a stack overflow
// and std::terminate write a minidump
// <folder>\tarnwick-crash-<UTC time>-<process id>.dmp and a note naming it,
// and then the process ends as it did before (the previous filter or
// terminate handler decides; a stack overflow ends it with its own code).
// Threads that crash while a report is being written wait for it: one report
// per process. The dump asks for the threads' stacks filtered to what
// unwinding needs and the loaded modules without their folders, not the heap,
// where the pages' data lives (Wine's dbghelp writes stacks and module paths
// whole whatever is asked). It is written by a thread started now, which
// first loads dbghelp.dll from the system folder only and deletes the oldest
// reports, leaving room for this run's within kKeptCrashReports, while the
// program goes on with its start. An error means no reports will be written;
// the program goes on. A dbghelp.dll that cannot be loaded is logged by that
// thread ("Warning: crash reports are off: dbghelp.dll: ...").
webview2::Error armCrashReports(const std::string& folder) noexcept;

// The name of the report the last run wrote, once: the note is removed as it
// is read, and a note that cannot be removed gives nothing, so the same crash
// is never told twice. A note that is not a report's name is removed unread.
std::optional<std::string> takeLastCrashReport(const std::string& folder) noexcept;

}  // namespace tarnwick
