#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace webview2::log {

// What caused a line. A page (or anyone else outside the program) can cause
// some lines as often as it likes; the writer of such a line says so, and the
// log on disk keeps only so many of them.
enum class LineKind { Program, PageCaused };

// The process's standard logger: one line per message on standard error,
// "YYYY/MM/DD HH:MM:SS message" in local time.
void Println(std::string_view message, LineKind kind = LineKind::Program) noexcept;

// A line for the log kept on disk only (the line observer's), not for standard
// error: facts worth having in a user's report, such as the runtime's version,
// that would only crowd the terminal of someone running the program.
void Note(std::string_view message) noexcept;

// Watches what is logged (the log file on disk, say): sees every line and
// every note, with its kind, on the logging thread, after the line is written.
// Null (the default): nobody watches.
using LineObserver = void (*)(std::string_view message, LineKind kind) noexcept;
void SetLineObserver(LineObserver observer) noexcept;

// The line as Println writes it, for the given local time (without the line feed).
std::string FormatLine(const std::tm& local_time, std::string_view message);

// An unsigned 32-bit value as eight lower-case hexadecimal digits ("%08x").
std::string Hex8(std::uint32_t value);

}  // namespace webview2::log
