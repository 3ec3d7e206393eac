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
  // With `idOnly`, the method's text is not kept: only the id is wanted.
  MessageReader(std::string_view text, rpcCall& call, bool idOnly = false) : s_(text), m_(call), idOnly_(idOnly) {}

  Error read() {
    m_ = rpcCall{};
    s_.skipWhitespace();
    if (s_.atEnd()) {
      s_.fail("unexpected end of text; expected a JSON value");
      return s_.error();
    }
    const char first = s_.peek();
    if (first == '{') {
      isObject_ = true;
      if (!object()) return s_.error();
    } else {
      if (!s_.value()) return s_.error();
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

  // The id as far as the text was read, when it is an object's and an integer.
  std::optional<std::int64_t> idSoFar() const {
    if (!isObject_ || idWrong_) return std::nullopt;
    return m_.ID;
  }

 private:
  void wrongKind(std::string_view what, char first) {
    if (kindError_.empty()) kindError_ = std::string(what) + ", not " + std::string(json::kindOf(first));
  }
  void wrongId(std::string what) {
    idWrong_ = true;
    if (kindError_.empty()) kindError_ = std::move(what);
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
          idWrong_ = false;
          return true;
        }
        if (first == '-' || (first >= '0' && first <= '9')) return id();
        if (!s_.value()) return false;
        idWrong_ = true;
        wrongKind("\"id\" must be an integer", first);
        return true;
      case Field::method:
        if (first == 'n' && isNull()) {
          m_.Method.clear();
          return true;
        }
        if (first == '"') {
          m_.Method.clear();
          return s_.string(idOnly_ ? nullptr : &m_.Method);
        }
        if (!s_.value()) return false;
        wrongKind("\"method\" must be a string", first);
        return true;
      case Field::params:
        if (first == 'n' && isNull()) {
          m_.Params = {};
          m_.Count = 0;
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
      wrongId("\"id\" must be an integer, without fraction or exponent");
      return true;
    }
    const std::string_view digits = s_.text().substr(start, s_.position() - start);
    std::int64_t value = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (status != std::errc() || end != digits.data() + digits.size()) {
      wrongId("\"id\" is outside the signed 64-bit range");
      return true;
    }
    m_.ID = value;
    idWrong_ = false;
    return true;
  }

  // Every argument is checked and counted; none is copied.
  bool params() {
    s_.expect('[', "'['");
    const std::size_t start = s_.position();
    std::size_t count = 0;
    if (!s_.elements(count)) return false;
    m_.Params = s_.text().substr(start, s_.position() - 1 - start);
    m_.Count = count;
    return true;
  }

  json::Scanner s_;
  rpcCall& m_;
  const bool idOnly_;
  std::string key_;
  std::string kindError_;
  bool isObject_ = false;
  // The last id read is not an integer of 64 bits.
  bool idWrong_ = false;
};

}  // namespace

Error readRpcCall(std::string_view text, rpcCall& call) {
  return MessageReader(text, call).read();
}

void splitArguments(const rpcCall& call, std::vector<std::string_view>& arguments) {
  // The text was checked when it was read: nothing here can fail.
  json::Scanner s(call.Params);
  s.skipWhitespace();
  while (!s.atEnd()) {
    s.skipWhitespace();
    const std::size_t start = s.position();
    if (!s.value()) return;
    arguments.push_back(call.Params.substr(start, s.position() - start));
    s.skipWhitespace();
    if (s.atEnd() || !s.expect(',', "','")) return;
  }
}

std::optional<std::int64_t> idOfHead(std::string_view head) {
  rpcCall call;
  MessageReader reader(head, call, true);
  (void)reader.read();  // the head ends before the message does: the error says so
  return reader.idSoFar();
}

Error decodeRpcMessage(std::string_view text, rpcMessage& message) {
  message = rpcMessage{};
  rpcCall call;
  if (Error e = readRpcCall(text, call)) return e;
  std::vector<std::string_view> arguments;
  arguments.reserve(call.Count);
  splitArguments(call, arguments);
  message.ID = call.ID;
  message.Method = std::move(call.Method);
  message.Params.assign(arguments.begin(), arguments.end());
  return {};
}

}  // namespace webview2
