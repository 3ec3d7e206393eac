#include "webview2/bridge/reply_script.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "webview2/bridge/json_scan.h"

namespace webview2 {
namespace {

std::string settle(std::string_view id, std::string_view how, std::string_view json, std::string_view token) {
  constexpr std::string_view open = "window._rpc[";
  constexpr std::string_view middle = "); window._rpc[";
  constexpr std::string_view close = "] = undefined";
  // The token is hexadecimal: it needs no escape inside the quotes.
  constexpr std::string_view guardOpen = "if(window.external?.ownsToken?.(\"";
  constexpr std::string_view guardClose = "\")){";
  std::string script;
  script.reserve(open.size() * 2 + how.size() + middle.size() + close.size() + id.size() * 2 + json.size() +
                 guardOpen.size() + token.size() + guardClose.size() + 1);
  if (!token.empty()) script.append(guardOpen).append(token).append(guardClose);
  script.append(open).append(id).append(how).append(json).append(middle).append(id).append(close);
  if (!token.empty()) script += '}';
  return script;
}

}  // namespace

std::string idText(std::int64_t id) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  return std::string(digits, end);
}

// JSON text is a JavaScript expression of the same value, with one
// exception: in an object literal a "__proto__" key sets the prototype
// instead of making a property. JSON.parse keeps every key as data. Only a
// literal "__proto__" or a Unicode escape can spell that key, so other
// values keep the cheaper literal form.
std::string resolveScript(std::string_view id, std::string json, std::string_view token) {
  if (json.find("__proto__") != std::string::npos || json.find("\\u") != std::string::npos) {
    std::string quoted = nlohmann::json(json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    json::escapeLineSeparators(quoted);
    quoted += ')';
    return settle(id, "].resolve(JSON.parse(", quoted, token);
  }
  json::escapeLineSeparators(json);
  return settle(id, "].resolve(", json, token);
}

std::string rejectScript(std::string_view id, std::string_view message, std::string_view token) {
  std::string text = nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  json::escapeLineSeparators(text);
  return settle(id, "].reject(", text, token);
}

}  // namespace webview2
