/*
 * Walks JSON text with one cursor, pos_, that moves past what has been accepted. value() and
 * elements() choose a token reader by the next byte, and a reader that fails records the error and
 * returns false, which its callers pass straight up. After a failure the cursor stays where
 * reading stopped, so a scanner is not meant to be used further. The free functions at the end
 * either wrap a scanner or rewrite JSON text in their own pass over the bytes.
 */
#include "webview2/bridge/json_scan.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "webview2/base/utf8.h"

namespace webview2::json {
namespace {

bool isDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at text[at], or -1.
long hex4(std::string_view text, std::size_t at) noexcept {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int h = hexValue(text[at + i]);
    if (h < 0) return -1;
    value = value * 16 + h;
  }
  return value;
}

// A byte as the reader shows it: printable ASCII quoted, anything else in hex,
// so that a message never carries a control character or broken UTF-8.
std::string shown(char c) {
  // Where char is signed, a byte such as 0x80 would be negative and print as FFFFFF80 without this
  // cast.
  const auto b = static_cast<unsigned char>(c);
  char text[16];
  if (b >= 0x20 && b < 0x7F && b != '\'') {
    std::snprintf(text, sizeof text, "'%c'", b);
  } else {
    std::snprintf(text, sizeof text, "byte 0x%02X", b);
  }
  return text;
}

bool isHighSurrogate(long u) noexcept {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(long u) noexcept {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void Scanner::skipWhitespace() noexcept {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

bool Scanner::fail(std::string_view what) {
  // The first failure wins, so an outer reader cannot replace the more exact message and offset of
  // an inner one.
  if (!error_) {
    error_ = Error("syntax error at offset " + std::to_string(pos_) + ": " + std::string(what));
  }
  return false;
}

bool Scanner::expect(char c, std::string_view expected) {
  skipWhitespace();
  // peek() gives 0 both at the end and for a real zero byte in the text, so atEnd() is needed to
  // tell them apart.
  if (peek() != c || atEnd()) {
    if (atEnd()) return fail("unexpected end of text; expected " + std::string(expected));
    return fail("unexpected " + shown(peek()) + "; expected " + std::string(expected));
  }
  ++pos_;
  return true;
}

bool Scanner::unicodeEscape(std::string* decoded) {
  // At the 'u' of "\u".
  const long unit = hex4(text_, pos_ + 1);
  if (unit < 0) return fail("\\u must be followed by four hexadecimal digits");
  // Moves past the 'u' and its four digits, to where the backslash of a second escape would be.
  pos_ += 5;
  char32_t code = static_cast<char32_t>(unit);
  if (isHighSurrogate(unit)) {
    const bool pairFollows = pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
    const long low = pairFollows ? hex4(text_, pos_ + 2) : -1;
    if (isLowSurrogate(low)) {
      code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
      pos_ += 6;
    } else {
      code = 0xFFFD;  // a lone high surrogate; what follows is read on its own
    }
  } else if (isLowSurrogate(unit)) {
    code = 0xFFFD;
  }
  if (decoded) utf8::Append(*decoded, code);
  return true;
}

bool Scanner::utf8Sequence() {
  // At a byte of 0x80 or more: one well-formed UTF-8 sequence (no overlong
  // forms, no surrogates, nothing beyond U+10FFFF).
  std::size_t next = pos_;
  // Decoding moves a copy of the cursor, so a failure is reported at the first byte of the bad
  // sequence.
  if (!utf8::DecodeOne(text_, next)) return fail("invalid UTF-8 " + shown(text_[pos_]) + " in string");
  pos_ = next;
  return true;
}

// Text is appended piece by piece, so after a failure `decoded` may hold the part read before it.
bool Scanner::string(std::string* decoded) {
  if (peek() != '"' || atEnd()) return fail("expected a string");
  ++pos_;
  for (;;) {
    // The plain run up to the next quote, backslash, control or non-ASCII byte.
    const std::size_t run = pos_;
    while (pos_ < text_.size()) {
      const auto b = static_cast<unsigned char>(text_[pos_]);
      if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
      ++pos_;
    }
    if (decoded) decoded->append(text_.substr(run, pos_ - run));
    if (atEnd()) return fail("unexpected end of text inside a string");
    const char c = text_[pos_];
    const auto b = static_cast<unsigned char>(c);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (b < 0x20) return fail("control character " + shown(c) + " in string; it must be escaped");
    if (b >= 0x80) {
      const std::size_t start = pos_;
      if (!utf8Sequence()) return false;
      if (decoded) decoded->append(text_.substr(start, pos_ - start));
      continue;
    }
    // A backslash.
    ++pos_;
    if (atEnd()) return fail("unexpected end of text inside a string");
    const char e = text_[pos_];
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u':
        if (!unicodeEscape(decoded)) return false;
        // unicodeEscape() has already moved past the escape, so the step at the end of the loop
        // must be skipped.
        continue;
      default: return fail("invalid escape \\" + shown(e) + " in string");
    }
    if (decoded) *decoded += plain;
    ++pos_;
  }
}

// The form decides, not the value: 1.0 and 1e2 are whole numbers but set `integer` to false.
// `integer` is written only on success.
bool Scanner::number(bool* integer) {
  bool whole = true;
  if (peek() == '-') ++pos_;
  if (atEnd() || !isDigit(peek())) return fail("expected a digit in number");
  if (peek() == '0') {
    ++pos_;
    if (!atEnd() && isDigit(peek())) return fail("leading zero in number");
  } else {
    while (!atEnd() && isDigit(peek())) ++pos_;
  }
  if (!atEnd() && peek() == '.') {
    whole = false;
    ++pos_;
    if (atEnd() || !isDigit(peek())) return fail("expected a digit after the decimal point");
    while (!atEnd() && isDigit(peek())) ++pos_;
  }
  if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
    whole = false;
    ++pos_;
    if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos_;
    if (atEnd() || !isDigit(peek())) return fail("expected a digit in the exponent");
    while (!atEnd() && isDigit(peek())) ++pos_;
  }
  if (integer) *integer = whole;
  return true;
}

bool Scanner::literal() {
  for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
    // Only the word itself is matched. For "trueish" this takes "true" and leaves "ish" for the
    // caller to refuse.
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
  }
  if (atEnd()) return fail("unexpected end of text; expected a JSON value");
  return fail("unexpected " + shown(peek()) + "; expected a JSON value");
}

bool Scanner::memberKey() {
  skipWhitespace();
  if (atEnd()) return fail("unexpected end of text; expected a string key");
  if (peek() != '"') return fail("unexpected " + shown(peek()) + "; expected a string key");
  if (!string(nullptr)) return false;
  return expect(':', "':' after an object key");
}

// `open` works as a stack of opening brackets. For {"a":[1]} it grows to "{", then "{["; after the
// 1, the ']' and the '}' each pop one entry, and the empty stack ends the value.
bool Scanner::value() {
  // Iterative, so that deep nesting cannot exhaust the stack. The list of
  // what is open is the scanner's, so that a million small arrays in a row
  // allocate it once.
  std::string& open = open_;
  open.clear();
  for (;;) {
    skipWhitespace();
    const char c = peek();
    if (!atEnd() && (c == '[' || c == '{')) {
      ++pos_;
      skipWhitespace();
      const char close = c == '[' ? ']' : '}';
      if (!atEnd() && peek() == close) {
        // An empty container is complete at once and is never pushed; control goes on to the
        // closing loop, as after a number or a string.
        ++pos_;
      } else {
        open.push_back(c);
        if (c == '{' && !memberKey()) return false;
        continue;
      }
    } else if (!atEnd() && c == '"') {
      if (!string(nullptr)) return false;
    } else if (!atEnd() && (c == '-' || isDigit(c))) {
      if (!number(nullptr)) return false;
    } else if (!literal()) {
      return false;
    }
    // A value is complete: close what it completes.
    for (;;) {
      if (open.empty()) return true;
      skipWhitespace();
      const bool inArray = open.back() == '[';
      const char close = inArray ? ']' : '}';
      if (!atEnd() && peek() == ',') {
        ++pos_;
        if (!inArray && !memberKey()) return false;
        // Leaves only the closing loop, so the outer loop reads the next value. In "[1,]" that
        // value would start at ']', which literal() refuses.
        break;
      }
      if (!atEnd() && peek() == close) {
        ++pos_;
        open.pop_back();
        continue;
      }
      const std::string wanted = inArray ? "',' or ']' after an array element" : "',' or '}' after an object member";
      if (atEnd()) return fail("unexpected end of text; expected " + wanted);
      return fail("unexpected " + shown(peek()) + "; expected " + wanted);
    }
  }
}

// The caller must have seen a digit at pos_, since the byte is read here without a bounds check.
bool Scanner::plainInteger() noexcept {
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  std::size_t end = pos_ + 1;
  if (text[pos_] != '0') {
    while (end < size && isDigit(text[end])) ++end;
  }
  // Declining leaves pos_ untouched, so number() can read 12.5 or 1e3 from the start and refuse 01
  // with its own message.
  if (end < size && (isDigit(text[end]) || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) return false;
  pos_ = end;
  return true;
}

bool Scanner::elements(std::size_t& count) {
  count = 0;
  skipWhitespace();
  if (take(']')) return true;
  for (;;) {
    // A number or a string has nothing open inside it: no list to keep, and
    // an integer as pages mostly write it is taken in one loop.
    const char c = peek();
    const bool taken = isDigit(c) && plainInteger();
    // A negative number goes through value(), because plainInteger() is tried only at a digit.
    if (!taken && !(c == '"' && !atEnd() ? string(nullptr) : value())) return false;
    ++count;
    // The next element, or white space before it, which value() takes.
    if (take(',')) continue;
    skipWhitespace();
    if (take(']')) return true;
    // expect() cannot succeed here, as take(',') has just failed at the same byte; it is called
    // for its error message.
    if (!take(',')) return expect(',', "',' or ']' after an array element");
  }
}

// Judges by the first byte alone, and anything not listed counts as a number, so it suits only
// text already known to start a JSON value.
std::string_view kindOf(char c) noexcept {
  switch (c) {
    case '{': return "an object";
    case '[': return "an array";
    case '"': return "a string";
    case 't':
    case 'f': return "a boolean";
    case 'n': return "null";
    default: return "a number";
  }
}

bool isJsonText(std::string_view text) {
  Scanner s(text);
  if (!s.value()) return false;
  s.skipWhitespace();
  return s.atEnd();
}

std::string withLoneSurrogatesReplaced(std::string_view text) {
  std::string out(text);
  bool inString = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\' && i + 1 < out.size()) {
      if (out[i + 1] != 'u') {
        ++i;  // a one-letter escape, including \" and \\ .
        continue;
      }
      const long unit = hex4(out, i + 2);
      if (isHighSurrogate(unit)) {
        const bool pairFollows = i + 7 < out.size() && out[i + 6] == '\\' && out[i + 7] == 'u';
        if (pairFollows && isLowSurrogate(hex4(out, i + 8))) {
          // An escape is six bytes, so a pair fills i to i + 11; the loop's own step then moves
          // past it. Its low half must not be visited alone, or it would be replaced as a lone
          // surrogate.
          i += 11;  // the whole pair
          continue;
        }
        out.replace(i + 2, 4, "fffd");
      } else if (isLowSurrogate(unit)) {
        out.replace(i + 2, 4, "fffd");
      }
      // Also reached when the digits are malformed; those bytes stay as they are.
      i += 5;
    }
  }
  return out;
}

void escapeLineSeparators(std::string& json) {
  // U+2028 is E2 80 A8 and U+2029 is E2 80 A9; outside strings JSON text is ASCII.
  std::size_t at = json.find("\xE2\x80");
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(json.size() + 8);
  std::size_t done = 0;
  for (; at != std::string::npos; at = json.find("\xE2\x80", at + 1)) {
    if (at + 2 >= json.size()) break;
    const char last = json[at + 2];
    // Other characters share the first two bytes, such as the em dash, E2 80 94, and must stay.
    // They are copied later with the run that begins at `done`.
    if (last != '\xA8' && last != '\xA9') continue;
    out.append(json, done, at - done);
    out += last == '\xA8' ? "\\u2028" : "\\u2029";
    done = at + 3;
  }
  out.append(json, done, std::string::npos);
  json.swap(out);
}

}  // namespace webview2::json
