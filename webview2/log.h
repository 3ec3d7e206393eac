#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace webview2::log {

// The process's standard logger: one line per message on standard error,
// "YYYY/MM/DD HH:MM:SS message" in local time.
void Println(std::string_view message) noexcept;

// A line for the log kept on disk only (the line observer's), not for standard
// error: facts worth having in a user's report, such as the runtime's version,
// that would only crowd the terminal of someone running the program.
void Note(std::string_view message) noexcept;

// Logs the message and ends the process with exit status 1 at once: no
// destructors, no atexit handlers, no clean-up of any kind. The fatal hook, when
// one is set, runs between the line and the exit.
[[noreturn]] void Fatal(std::string_view message) noexcept;

// A GUI program's user never sees standard error, so the program may watch
// what is logged and say something visible before a fatal exit. Both hooks run
// on the logging thread, after the line is written; either may be null (the
// default). The line observer also sees notes and the fatal message, before
// the fatal hook. The fatal hook may block, for instance in a message box; the
// process ends when it returns.
using LineObserver = void (*)(std::string_view message) noexcept;
using FatalHook = void (*)(std::string_view message) noexcept;
void SetLineObserver(LineObserver observer) noexcept;  // sees every message
void SetFatalHook(FatalHook hook) noexcept;

// The line as Println writes it, for the given local time (without the line feed).
std::string FormatLine(const std::tm& local_time, std::string_view message);

// An unsigned 32-bit value as eight lower-case hexadecimal digits ("%08x").
std::string Hex8(std::uint32_t value);

}  // namespace webview2::log
