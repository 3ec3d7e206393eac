#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace webview2::log {

// The process's standard logger: one line per message on standard error,
// "YYYY/MM/DD HH:MM:SS message" in local time.
void Println(std::string_view message) noexcept;

// Logs the message and ends the process with exit status 1 at once: no
// destructors, no atexit handlers, no clean-up of any kind.
[[noreturn]] void Fatal(std::string_view message) noexcept;

// The line as Println writes it, for the given local time (without the line feed).
std::string FormatLine(const std::tm& local_time, std::string_view message);

// An unsigned 32-bit value as eight lower-case hexadecimal digits ("%08x").
std::string Hex8(std::uint32_t value);

}  // namespace webview2::log
