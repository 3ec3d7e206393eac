#pragma once

// A strict reader of JSON text (RFC 8259) that finds where values begin and
// end without building them. The page's messages are read with it because
// nlohmann's reader refuses an escaped lone surrogate and numbers beyond a
// double, both of which JSON's grammar allows, and rewrites the numbers it
// keeps; the bridge must keep each argument's text exactly as the page sent it.

#include <cstddef>
#include <string>
#include <string_view>

#include "webview2/base/error.h"

namespace webview2::json {

class Scanner {
 public:
  explicit Scanner(std::string_view text) noexcept : text_(text) {}

  std::string_view text() const noexcept { return text_; }
  std::size_t position() const noexcept { return pos_; }
  bool atEnd() const noexcept { return pos_ >= text_.size(); }
  // The byte at the current position; 0 at the end.
  char peek() const noexcept { return atEnd() ? '\0' : text_[pos_]; }

  void skipWhitespace() noexcept;
  // Takes `c` after white space, or fails with `expected`.
  bool expect(char c, std::string_view expected);
  // Takes `c` when it is the byte at the current position.
  bool take(char c) noexcept {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Each of these reads one token or value at the current position. On a
  // syntax error they return false and error() tells what and where.
  //
  // A string; when `decoded` is given, its text is appended there, with every
  // escaped lone surrogate read as U+FFFD.
  bool string(std::string* decoded);
  // A number; `integer` tells whether it has neither fraction nor exponent.
  bool number(bool* integer);
  // true, false or null.
  bool literal();
  // Any value, nested to any depth.
  bool value();
  // The elements of an array, after its '[', and its ']'; how many there
  // were in `count`. Arrays of numbers and strings go fastest.
  bool elements(std::size_t& count);

  // Sets the error at the current position and returns false.
  bool fail(std::string_view what);
  // "syntax error at offset N: what" for the first failure; empty before one.
  const Error& error() const noexcept { return error_; }

 private:
  // At a digit: takes an integer without sign, fraction or exponent whole,
  // or takes nothing (for number() to read, and to refuse).
  bool plainInteger() noexcept;
  bool unicodeEscape(std::string* decoded);
  bool utf8Sequence();
  bool memberKey();

  std::string_view text_;
  std::size_t pos_ = 0;
  Error error_;
  // The arrays and objects open around the value being read.
  std::string open_;
};

// What kind of value starts with `c`: "an object", "an array", "a string",
// "a number", "a boolean" or "null".
std::string_view kindOf(char c) noexcept;

// Whether `text` is one JSON value with optional white space around it.
bool isJsonText(std::string_view text);

// The same JSON text with every escaped lone surrogate replaced by the escape of
// U+FFFD, of equal length, so that nlohmann's reader takes it.
std::string withLoneSurrogatesReplaced(std::string_view text);

// Escapes U+2028 and U+2029 inside JSON text, which JavaScript before ES2019
// ends a line at; everything else in JSON text is already valid script.
void escapeLineSeparators(std::string& json);

}  // namespace webview2::json
