/*
 * Guards nlohmann's reader and writer and turns their exceptions into Error values. parseArgument
 * and write both check nesting first, one on the text and the other on the built value, and then
 * run the library inside a try block. The integer helpers apply the same range and the same
 * message to a parsed value or directly to a literal's text, and isPlainString tells when a string
 * can be used without decoding.
 */
#include "webview2/bridge/json_codec.h"

#include <charconv>
#include <utility>
#include <vector>

#include "webview2/bridge/json_scan.h"

namespace webview2::json {
namespace {

std::string rangeText(std::int64_t min, std::uint64_t max) {
  return " is not an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

Error tooDeep() {
  return Error("nesting deeper than " + std::to_string(kMaxNesting) + " levels");
}

}  // namespace

Error checkNesting(std::string_view text) {
  // Every level takes a character to open.
  if (text.size() <= kMaxNesting) return {};
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Without this skip, the quote in "\"[" would seem to end the string, and the bracket
        // after it would be counted as nesting.
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return tooDeep();
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter.
      // Whether brackets match in kind is not checked here.
      --depth;
    }
  }
  return {};
}

Error checkNesting(const nlohmann::json& value) {
  // Most results are plain values: no list to allocate for them.
  if (!value.is_structured()) return {};
  // Each entry: a container and its depth.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    // The outermost container has depth 0 but is level 1, so 256 nested containers pass and the
    // 257th fails.
    if (depth + 1 > kMaxNesting) return tooDeep();
    for (const nlohmann::json& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return {};
}

std::string messageOf(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    const auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

Error parseArgument(std::string_view text, nlohmann::json& value) {
  if (Error e = checkNesting(text)) return e;
  try {
    // Always parsed from a string_view: each input type is a parser of its
    // own in the program.
    std::string replaced;
    if (text.find("\\u") != std::string_view::npos) {
      replaced = withLoneSurrogatesReplaced(text);
      text = replaced;
    }
    value = nlohmann::json::parse(text);
    return {};
  } catch (const std::exception& e) {
    return Error(messageOf(e));
  }
}

Error write(const nlohmann::json& value, std::string& text) {
  if (Error e = checkNesting(value)) return e;
  try {
    // The strict handler makes dump throw on invalid UTF-8 instead of replacing or dropping the
    // bytes, and the catch below turns that into an Error.
    text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return {};
  } catch (const std::exception& e) {
    return Error(messageOf(e));
  }
}

// Expects min to be zero or less, because unsigned values are compared with max alone. A fraction
// such as 1.5 falls through to the range message at the end.
Error checkInteger(const nlohmann::json& value, std::int64_t min, std::uint64_t max) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() <= max) return {};
  } else if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    // The sign is tested before the cast, since -1 as an unsigned value would be 2^64 - 1 and
    // exceed max.
    if (v >= min && (v < 0 || static_cast<std::uint64_t>(v) <= max)) return {};
  } else if (value.is_boolean()) {
    return Error("type must be number, but is boolean");
  } else if (!value.is_number()) {
    return {};  // nlohmann's own refusal names the kind
  }
  return Error("number " + value.dump() + rangeText(min, max));
}

bool readIntegerLiteral(std::string_view text, std::int64_t min, std::uint64_t max, std::int64_t& signedValue,
                        std::uint64_t& unsignedValue, Error& error) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = negative ? text.substr(1) : text;
  // JSON allows no leading zeros, so "01" is not a literal here, while "0" and "-0" are.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  bool fits = false;
  if (negative) {
    std::int64_t v = 0;
    // Parsed with its minus sign, so that -9223372036854775808 fits although its digits alone
    // would overflow. On overflow v stays 0 and the status makes `fits` false.
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), v);
    fits = status == std::errc() && end == text.data() + text.size() && v >= min &&
           (v < 0 || static_cast<std::uint64_t>(v) <= max);
    signedValue = v;
    unsignedValue = 0;
  } else {
    std::uint64_t v = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    fits = status == std::errc() && end == digits.data() + digits.size() && v <= max;
    unsignedValue = v;
    // Above 2^63 - 1 this wraps to a negative number, so signedValue is meaningful only when max
    // fits a signed 64-bit integer.
    signedValue = static_cast<std::int64_t>(v);
  }
  if (!fits) error = Error("number " + std::string(text) + rangeText(min, max));
  return true;
}

bool isPlainString(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\' || b < 0x20) return false;
    if (b >= 0x80) {
      // Checked by the reader only when the whole string is read.
      Scanner s(text);
      // The scanner starts again at the opening quote. atEnd() makes sure that the string it read
      // is the whole of `text`.
      return s.string(nullptr) && s.atEnd();
    }
  }
  return true;
}

Error checkNumber(const nlohmann::json& value) {
  if (value.is_boolean()) return Error("type must be number, but is boolean");
  return {};
}

}  // namespace webview2::json
