#pragma once

// UTF-8 decoding and encoding shared by every unit that reads or writes text:
// one idea of what well-formed UTF-8 is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace webview2::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the well-formed sequence that starts at text[i] and advances i past
// it. Well-formed is what the Unicode standard's table of well-formed byte
// sequences lists: no overlong forms, no surrogates, nothing past U+10FFFF,
// no cut sequences. Malformed: nullopt, and i is left where it was.
std::optional<char32_t> DecodeOne(std::string_view text, std::size_t& i) noexcept;

// The same, but a malformed byte decodes as U+FFFD and is consumed alone, so
// decoding always makes progress.
char32_t DecodeOneOrReplacement(std::string_view text, std::size_t& i) noexcept;

// Appends the UTF-8 form of a code point (a scalar value; surrogates are the
// caller's business).
void Append(std::string& out, char32_t code_point);

}  // namespace webview2::utf8
