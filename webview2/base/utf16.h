#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace webview2::w32 {

// Longest string Utf16PtrToString reads: 2^30 - 1 code units. A string without
// a terminator inside that many units is cut there: the first 2^30 - 1 units
// are converted and the rest is not read. Cutting keeps the conversion total
// (no error path for callers that cannot report one) and bounds the read.
inline constexpr std::size_t kMaxUtf16Units = (std::size_t{1} << 30) - 1;

// UTF-8 text of a NUL-terminated UTF-16 string; null gives "". Unpaired
// surrogates become U+FFFD. The string is only read.
std::string Utf16PtrToString(const char16_t* units);

// The same, reading at most max_units units (the bound above, made testable).
std::string Utf16PtrToString(const char16_t* units, std::size_t max_units);

// UTF-8 text of a counted UTF-16 string, same decoding rules.
std::string Utf16ToString(std::u16string_view units);

// NUL-terminated UTF-16 for Windows. Fails (no value) when the text holds a NUL
// character, which would cut the string short on the other side. Invalid UTF-8
// sequences become U+FFFD.
std::optional<std::u16string> StringToUtf16(std::string_view text);

}  // namespace webview2::w32
