/*
 * Reads a page's call in a single pass of the scanner, filling the message as members go by.
 * object finds the keys, fieldOf sorts them, and member stores each value or reads past it. Two
 * kinds of failure travel apart: a syntax error stops the read through a false return, while a
 * field of the wrong kind is noted in kindError_ and reading goes on, so that broken syntax later
 * in the text is still what gets reported.
 */
#include "webview2/bridge/rpc_message.h"

#include <charconv>

#include "webview2/bridge/json_scan.h"

namespace webview2 {
namespace {

enum class Field { none, id, method, params };

// Whether the key reads `name` (lower-case ASCII) regardless of letter case.
// Besides ASCII, the two letters outside ASCII whose case partner is ASCII
// count: LONG S (U+017F) is an 's' and KELVIN SIGN (U+212A) a 'k'.
bool foldEquals(std::string_view key, std::string_view name) {
  // k can move by more than one byte per letter, so lengths may differ: params spelt with a final
  // LONG S matches in seven bytes.
  std::size_t k = 0;
  for (char want : name) {
    if (k >= key.size()) return false;
    const char c = key[k];
    if (c >= 'A' && c <= 'Z') {
      if (c - 'A' + 'a' != want) return false;
      ++k;
    } else if (key.compare(k, 2, "\xC5\xBF") == 0) {
      if (want != 's') return false;
      k += 2;
    } else if (key.compare(k, 3, "\xE2\x84\xAA") == 0) {
      if (want != 'k') return false;
      k += 3;
    } else {
      if (c != want) return false;
      ++k;
    }
  }
  return k == key.size();
}

Field fieldOf(std::string_view key) {
  if (foldEquals(key, "id")) return Field::id;
  if (foldEquals(key, "method")) return Field::method;
  if (foldEquals(key, "params")) return Field::params;
  return Field::none;
}

class MessageReader {
 public:
  MessageReader(std::string_view text, rpcMessage& message) : s_(text), m_(message) {}

  // The message is reset first, so nothing from earlier use survives; after an error it can still
  // hold fields already read.
  Error read() {
    m_ = rpcMessage{};
    s_.skipWhitespace();
    if (s_.atEnd()) {
      s_.fail("unexpected end of text; expected a JSON value");
      return s_.error();
    }
    const char first = s_.peek();
    if (first == '{') {
      if (!object()) return s_.error();
    } else {
      if (!s_.value()) return s_.error();
      // A bare null passes as an empty message. The scanner has accepted the word by now, so a
      // first byte of n can only mean null.
      if (first != 'n') wrongKind("the message must be a JSON object", first);
    }
    s_.skipWhitespace();
    if (!s_.atEnd()) {
      s_.fail("unexpected data after the JSON value");
      return s_.error();
    }
    if (!kindError_.empty()) return Error(kindError_);
    return {};
  }

 private:
  // Keeps the first complaint; a later valid value for the same key does not clear it.
  void wrongKind(std::string_view what, char first) {
    if (kindError_.empty()) kindError_ = std::string(what) + ", not " + std::string(json::kindOf(first));
  }

  bool object() {
    s_.expect('{', "'{'");
    s_.skipWhitespace();
    if (s_.peek() == '}' && !s_.atEnd()) return s_.expect('}', "'}'");
    for (;;) {
      s_.skipWhitespace();
      if (s_.atEnd()) return s_.fail("unexpected end of text; expected a string key");
      if (s_.peek() != '"') return s_.fail("expected a string key");
      key_.clear();
      // Decoded before it is compared, so a key written with Unicode escapes still matches.
      if (!s_.string(&key_)) return false;
      if (!s_.expect(':', "':' after an object key")) return false;
      s_.skipWhitespace();
      if (!member(fieldOf(key_))) return false;
      s_.skipWhitespace();
      if (s_.atEnd()) return s_.fail("unexpected end of text; expected ',' or '}' after an object member");
      if (s_.peek() == '}') return s_.expect('}', "'}'");
      if (!s_.expect(',', "',' or '}' after an object member")) return false;
    }
  }

  bool isNull() {
    // Any other word starting with n is left unread, and value then reports it as a syntax error.
    if (s_.text().substr(s_.position(), 4) != "null") return false;
    return s_.literal();
  }

  bool member(Field field) {
    const char first = s_.atEnd() ? '\0' : s_.peek();
    switch (field) {
      case Field::none: return s_.value();
      case Field::id:
        if (first == 'n' && isNull()) {
          m_.ID = 0;
          return true;
        }
        if (first == '-' || (first >= '0' && first <= '9')) return id();
        // The unwanted value must still be read to its end, to check its syntax and to reach the
        // next member.
        if (!s_.value()) return false;
        wrongKind("\"id\" must be an integer", first);
        return true;
      case Field::method:
        if (first == 'n' && isNull()) {
          m_.Method.clear();
          return true;
        }
        if (first == '"') {
          m_.Method.clear();
          return s_.string(&m_.Method);
        }
        if (!s_.value()) return false;
        wrongKind("\"method\" must be a string", first);
        return true;
      case Field::params:
        if (first == 'n' && isNull()) {
          m_.Params.clear();
          return true;
        }
        if (first == '[') return params();
        if (!s_.value()) return false;
        wrongKind("\"params\" must be an array", first);
        return true;
    }
    return false;
  }

  bool id() {
    const std::size_t start = s_.position();
    bool integer = false;
    if (!s_.number(&integer)) return false;
    if (!integer) {
      if (kindError_.empty()) kindError_ = "\"id\" must be an integer, without fraction or exponent";
      return true;
    }
    // Converted from the digits themselves, not through a double: 9223372036854775807 fits, and
    // one more is out of range.
    const std::string_view digits = s_.text().substr(start, s_.position() - start);
    std::int64_t value = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (status != std::errc() || end != digits.data() + digits.size()) {
      if (kindError_.empty()) kindError_ = "\"id\" is outside the signed 64-bit range";
      return true;
    }
    m_.ID = value;
    return true;
  }

  bool params() {
    // A repeated key replaces the earlier arguments instead of adding to them.
    m_.Params.clear();
    s_.expect('[', "'['");
    s_.skipWhitespace();
    if (!s_.atEnd() && s_.peek() == ']') return s_.expect(']', "']'");
    for (;;) {
      s_.skipWhitespace();
      const std::size_t start = s_.position();
      if (!s_.value()) return false;
      // Leaves out white space around the argument but keeps it within: [ 1, {"a": 2} ] gives 1
      // and {"a": 2}.
      m_.Params.emplace_back(s_.text().substr(start, s_.position() - start));
      s_.skipWhitespace();
      if (!s_.atEnd() && s_.peek() == ']') return s_.expect(']', "']'");
      if (!s_.expect(',', "',' or ']' after an array element")) return false;
    }
  }

  json::Scanner s_;
  rpcMessage& m_;
  std::string key_;
  std::string kindError_;
};

}  // namespace

Error decodeRpcMessage(std::string_view text, rpcMessage& message) {
  return MessageReader(text, message).read();
}

}  // namespace webview2
