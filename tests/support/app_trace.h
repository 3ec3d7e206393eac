#pragma once

// Tarnwick.exe run against the simulated runtime: its trace read while the
// program runs (a line still being written is skipped, not fatal), waits on
// what the trace shows, and a start-and-close as the user's close button does.

#include <windows.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace tarnwick::testing {

using Json = nlohmann::json;

// Long enough for a loaded machine under Wine; a healthy run takes seconds.
inline constexpr DWORD kAppTimeoutMs = 60000;

std::vector<Json> ReadTrace(const std::wstring& path);

// The trace lines of `type` (and, when given, whose `key` is `value`).
std::vector<Json> Lines(const std::vector<Json>& trace, const std::string& type, const std::string& key = "",
                        const Json& value = nullptr);

// Waits until the trace holds what `done` accepts, or the time is up; the
// trace as last read.
std::vector<Json> WaitForTrace(const std::wstring& path, const std::function<bool(const std::vector<Json>&)>& done);

// Waits until the browser has loaded the start page: a window closed before
// then is a close during start-up, a case of its own.
bool WaitForStartPage(const std::wstring& trace_path);

void WriteFile(const std::wstring& path, const std::string& text);

// Asks `done` every 50 ms until it is true (true) or the time is up (false).
bool PollFor(const std::function<bool()>& done, DWORD timeout_ms = 5000);

// Starts `program` with %LocalAppData% at `local_app_data`, waits for its
// window and the start page, closes it as the user's close button does, and
// returns the result.
ChildResult RunAndClose(const std::wstring& program, const std::wstring& local_app_data, HWND* window_seen = nullptr);

}  // namespace tarnwick::testing
