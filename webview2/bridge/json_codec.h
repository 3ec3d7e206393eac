#pragma once

// nlohmann's reader and writer with errors as values, for the arguments and
// results of bound functions.

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webview2/base/error.h"

namespace webview2::json {

// How deeply arrays and objects may nest in an argument or a result. Reading
// and writing nested values recurses in nlohmann and in the conversions of
// bound functions' types, so deeper input would exhaust the stack; a page
// has no use for it.
inline constexpr std::size_t kMaxNesting = 256;

// Fails with "nesting deeper than 256 levels" when the JSON text's arrays and
// objects nest deeper than kMaxNesting. Reads the text without recursion;
// text that is not JSON is left for the reader to refuse.
Error checkNesting(std::string_view text);
// The same for a value, also without recursion.
Error checkNesting(const nlohmann::json& value);

// Reads one argument's JSON text. An escaped lone surrogate becomes U+FFFD.
// Fails with the reader's message (for example for a number beyond a double),
// or when it nests deeper than kMaxNesting.
Error parseArgument(std::string_view text, nlohmann::json& value);

// Writes a value as JSON text. Fails with the writer's message for text that
// is not UTF-8, or when it nests deeper than kMaxNesting.
Error write(const nlohmann::json& value, std::string& text);

// The text of an exception from nlohmann, without its "[json.exception.…] "
// tag, or the text of any other exception.
std::string messageOf(const std::exception& e);

// Whether `text` is a JSON string with no escape in it: its text is then the
// bytes between the quotes. Non-ASCII bytes must be checked UTF-8.
bool isPlainString(std::string_view text);

// Checks that a JSON number fits an integer type of the given range: an integer
// (no fraction or exponent) within [min, max].
Error checkInteger(const nlohmann::json& value, std::int64_t min, std::uint64_t max);
// Reads an integer literal (the whole of `text`) into a value within [min, max].
// False when `text` is not a plain integer literal; then `error` is untouched.
// True with `error` set when it is one but out of range.
bool readIntegerLiteral(std::string_view text, std::int64_t min, std::uint64_t max, std::int64_t& signedValue,
                        std::uint64_t& unsignedValue, Error& error);
// Checks that a value is a number and not a truth value, which nlohmann would
// otherwise read as 0 or 1.
Error checkNumber(const nlohmann::json& value);

}  // namespace webview2::json
