// libFuzzer target over msgcb, with the demo functions of tarnwick-bridge bound.
//
// Every input either logs one "invalid RPC message: ..." line and queues
// nothing, or queues exactly one closure, which hands one script to Eval: the
// seven-piece resolve or reject script for the decoded id, whose JSON part
// nlohmann reads back (a string, for a reject), holding no NUL and no raw line
// or paragraph separator. Where nlohmann's own event reader accepts the text, a
// second reading built on it must agree with the bridge's on whether the
// message is accepted and on its id, method and number of arguments.
//
// The same input after a page token gets the same answer, each script inside
// the token's guard, and no line that holds the token. The input's bytes
// read as the UTF-16 JSON form of a web message give a text within the limit
// unless they are marked cut.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tarnwick-bridge/demo_functions.h"
#include "webview2/base/utf8.h"
#include "webview2/bridge/msgcb.h"
#include "webview2/bridge/reply_script.h"
#include "webview2/bridge/rpc_message.h"
#include "webview2/bridge/web_message.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail = {}) {
  std::fprintf(stderr, "bridge invariant broken: %s\ninput (%zu bytes): ", what, input.size());
  for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
  std::fprintf(stderr, "\n%.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

const webview2::Bindings& demoBindings() {
  static const webview2::Bindings* bindings = [] {
    auto* b = new webview2::Bindings();
    if (tarnwick::bridge_demo::bindAll(*b)) std::abort();
    return b;
  }();
  return *bindings;
}

// The second reading: nlohmann's event reader, fields matched by key as the
// decoding rules say.
class Oracle final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool kindError = false;
  std::int64_t id = 0;
  std::string method;
  std::size_t params = 0;

  bool null() override { return scalar('n'); }
  bool boolean(bool) override { return scalar('b'); }
  bool number_integer(number_integer_t v) override {
    if (field_ == Field::id && depth_ == 1) id = v;
    return scalar('i');
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (field_ == Field::id && depth_ == 1) {
      if (v > static_cast<std::uint64_t>(INT64_MAX)) kindError = true;
      id = static_cast<std::int64_t>(v);
    }
    return scalar('i');
  }
  bool number_float(number_float_t, const string_t&) override {
    // A fraction, an exponent or an integer beyond 64 bits: never an id.
    if (field_ == Field::id && depth_ == 1) kindError = true;
    return scalar('f');
  }
  bool string(string_t& v) override {
    if (field_ == Field::method && depth_ == 1) method = v;
    return scalar('s');
  }
  bool binary(binary_t&) override { return scalar('x'); }
  bool start_object(std::size_t) override {
    value('o');
    ++depth_;
    field_ = Field::none;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) field_ = fieldOf(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    const bool isParams = depth_ == 1 && field_ == Field::params;
    value('a');
    ++depth_;
    if (isParams) {
      params = 0;
      inParams_ = true;
    }
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Field { none, id, method, params };

  static Field fieldOf(const std::string& key) {
    std::string folded;
    for (std::size_t i = 0; i < key.size(); ++i) {
      const char c = key[i];
      if (c >= 'A' && c <= 'Z') {
        folded += static_cast<char>(c - 'A' + 'a');
      } else if (key.compare(i, 2, "\xC5\xBF") == 0) {
        folded += 's';
        i += 1;
      } else if (key.compare(i, 3, "\xE2\x84\xAA") == 0) {
        folded += 'k';
        i += 2;
      } else {
        folded += c;
      }
    }
    if (folded == "id") return Field::id;
    if (folded == "method") return Field::method;
    if (folded == "params") return Field::params;
    return Field::none;
  }

  bool scalar(char kind) {
    value(kind);
    return true;
  }
  void value(char kind) {
    if (depth_ == 0) {
      if (kind != 'o' && kind != 'n') kindError = true;
      return;
    }
    if (inParams_ && depth_ == 2) ++params;
    if (depth_ != 1) return;
    switch (field_) {
      case Field::id:
        if (kind == 'n') id = 0;
        if (kind != 'n' && kind != 'i' && kind != 'f') kindError = true;
        break;
      case Field::method:
        if (kind == 'n') method.clear();
        if (kind != 'n' && kind != 's') kindError = true;
        break;
      case Field::params:
        if (kind == 'n') params = 0;
        if (kind != 'n' && kind != 'a') kindError = true;
        break;
      case Field::none: break;
    }
  }
  bool close() {
    --depth_;
    if (depth_ == 1) inParams_ = false;
    return true;
  }

  int depth_ = 0;
  Field field_ = Field::none;
  bool inParams_ = false;
};

void checkScript(std::string_view input, const std::string& script, std::int64_t id) {
  const std::string idText = webview2::idText(id);
  const std::string head = "window._rpc[" + idText + "].";
  const std::string tail = "); window._rpc[" + idText + "] = undefined";
  if (!script.starts_with(head) || !script.ends_with(tail))
    fail("not the seven pieces for the decoded id", input, script);
  std::string_view middle = std::string_view(script).substr(head.size(), script.size() - head.size() - tail.size());
  const bool reject = middle.starts_with("reject(");
  if (!reject && !middle.starts_with("resolve(")) fail("neither resolve nor reject", input, script);
  middle.remove_prefix(reject ? 7 : 8);
  // A result that may hold a "__proto__" key comes as a string for JSON.parse.
  std::string unwrapped;
  if (!reject && middle.starts_with("JSON.parse(") && middle.ends_with(")")) {
    const auto quoted = nlohmann::json::parse(middle.substr(11, middle.size() - 12), nullptr, false);
    if (!quoted.is_string()) fail("JSON.parse of something other than a string", input, script);
    unwrapped = quoted.get<std::string>();
    middle = unwrapped;
  }
  if (script.find('\0') != std::string::npos) fail("a NUL in the script", input, script);
  if (script.find("\xE2\x80\xA8") != std::string::npos || script.find("\xE2\x80\xA9") != std::string::npos) {
    fail("a raw line or paragraph separator in the script", input, script);
  }
  const auto parsed = nlohmann::json::parse(middle, nullptr, false);
  if (parsed.is_discarded()) fail("the JSON part does not read back", input, script);
  if (reject && !parsed.is_string()) fail("a reject without a string", input, script);
}

}  // namespace

constexpr std::string_view kToken = "00112233445566778899aabbccddeeff";

void checkPageMessage(std::string_view input, const std::vector<std::string>& logs) {
  std::vector<std::function<void()>> queue;
  std::vector<std::string> pageLogs;
  std::vector<std::string> scripts;
  webview2::pageMessage(
      std::string(kToken) + std::string(input), demoBindings(),
      [&](std::function<void()> c) { queue.push_back(std::move(c)); },
      [&](std::string_view s) { scripts.emplace_back(s); }, [&](std::string_view l) { pageLogs.emplace_back(l); });
  for (auto& c : queue) c();
  if (pageLogs != logs) fail("a page message was logged otherwise than the same call", input);
  std::vector<std::function<void()>> plainQueue;
  std::vector<std::string> plain;
  webview2::msgcb(
      input, demoBindings(), [&](std::function<void()> c) { plainQueue.push_back(std::move(c)); },
      [&](std::string_view s) { plain.emplace_back(s); }, [](std::string_view) {});
  for (auto& c : plainQueue) c();
  if (scripts.size() != plain.size()) fail("a page message was answered otherwise than the same call", input);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const std::string guarded = "if(window.external?.ownsToken?.(\"" + std::string(kToken) + "\")){" + plain[i] + "}";
    if (scripts[i] != guarded) fail("a page message's reply is not guarded by its token", input, scripts[i]);
  }
}

void checkWebMessage(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  constexpr std::size_t kLimit = 64;
  const webview2::WebMessageText read = webview2::readWebMessageJson(units.c_str(), kLimit);
  if (!read.isString && !read.text.empty()) fail("a message that is no string has a text", {});
  if (read.cut != (read.text.size() > kLimit)) fail("a text cut is not longer than the limit, or the reverse", {});
  if (read.text.size() > kLimit + 4) fail("a text read beyond the limit's last character", {});
  // Whole characters only, even where the limit cut the text.
  for (std::size_t i = 0; i < read.text.size();) {
    if (!webview2::utf8::DecodeOne(read.text, i)) fail("a message's text is not UTF-8", read.text);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::function<void()>> queue;
  std::vector<std::string> logs;
  std::vector<std::string> scripts;
  webview2::msgcb(
      input, demoBindings(), [&](std::function<void()> c) { queue.push_back(std::move(c)); },
      [&](std::string_view s) { scripts.emplace_back(s); }, [&](std::string_view l) { logs.emplace_back(l); });
  checkPageMessage(input, logs);
  checkWebMessage(data, size);

  webview2::rpcMessage decoded;
  const webview2::Error error = webview2::decodeRpcMessage(input, decoded);
  if (error) {
    if (logs.size() != 1 || logs[0] != "invalid RPC message: " + error.message()) {
      fail("a message that cannot be decoded was not logged once", input, logs.empty() ? "" : logs[0]);
    }
    if (!queue.empty()) fail("a message that cannot be decoded queued a reply", input);
  } else {
    if (!logs.empty()) fail("a decoded message was logged", input, logs[0]);
    if (queue.size() != 1) fail("a decoded message did not queue exactly one reply", input);
    if (!scripts.empty()) fail("a reply ran before its closure", input);
    queue[0]();
    if (scripts.size() != 1) fail("the closure did not hand exactly one script to Eval", input);
    checkScript(input, scripts[0], decoded.ID);
  }

  // nlohmann's reader takes a NUL byte for the end of the text; JSON does not.
  if (input.find('\0') != std::string_view::npos) return 0;
  Oracle oracle;
  if (nlohmann::json::sax_parse(input, &oracle, nlohmann::json::input_format_t::json, true)) {
    if (oracle.kindError != static_cast<bool>(error)) {
      fail(error ? "refused a message that nlohmann's reading accepts"
                 : "accepted a message with a field of the wrong kind",
           input, error.message());
    }
    if (!error &&
        (oracle.id != decoded.ID || oracle.method != decoded.Method || oracle.params != decoded.Params.size())) {
      fail("the two readings disagree on id, method or the number of arguments", input);
    }
  }
  return 0;
}
