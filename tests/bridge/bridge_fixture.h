#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview2/bridge/msgcb.h"

namespace webview2::testing {

// Runs msgcb with outlets that record: closures are queued as Dispatch would
// queue them, and run only when drained, each handing its script to `evals`.
struct BridgeRecorder {
  Bindings bindings;
  std::vector<std::function<void()>> queue;
  std::vector<std::string> evals;
  std::vector<std::string> logs;

  void post(std::string_view message) {
    msgcb(
        message, bindings, [this](std::function<void()> c) { queue.push_back(std::move(c)); },
        [this](std::string_view script) { evals.emplace_back(script); },
        [this](std::string_view line) { logs.emplace_back(line); });
  }
  // As the page bridge posts it: after its document's token.
  void postFromPage(std::string_view posted) {
    pageMessage(
        posted, bindings, [this](std::function<void()> c) { queue.push_back(std::move(c)); },
        [this](std::string_view script) { evals.emplace_back(script); },
        [this](std::string_view line) { logs.emplace_back(line); });
  }
  void drain() {
    auto work = std::move(queue);
    queue.clear();
    for (auto& c : work) c();
  }
  // The one reply to `message`, after draining.
  std::string answer(std::string_view message) {
    const std::size_t before = evals.size();
    post(message);
    drain();
    return evals.size() == before + 1 ? evals.back() : "<" + std::to_string(evals.size() - before) + " replies>";
  }
};

// The plain form; the JSON.parse form for text that may spell a "__proto__"
// key. `json` is the text as the page receives it, whose line and paragraph
// separators were escaped after that choice.
inline std::string resolved(std::string_view id, std::string_view json) {
  // The text as the host wrote it, before the separators were escaped.
  std::string raw(json);
  for (const auto& [escaped, character] :
       {std::pair{"\\u2028", "\xE2\x80\xA8"}, std::pair{"\\u2029", "\xE2\x80\xA9"}}) {
    for (auto at = raw.find(escaped); at != std::string::npos; at = raw.find(escaped)) raw.replace(at, 6, character);
  }
  std::string value(json);
  if (raw.find("__proto__") != std::string::npos || raw.find("\\u") != std::string::npos) {
    value = "JSON.parse(" + nlohmann::json(raw).dump() + ")";
    for (const auto& [character, escaped] :
         {std::pair{"\xE2\x80\xA8", "\\u2028"}, std::pair{"\xE2\x80\xA9", "\\u2029"}}) {
      for (auto at = value.find(character); at != std::string::npos; at = value.find(character))
        value.replace(at, 3, escaped);
    }
  }
  return "window._rpc[" + std::string(id) + "].resolve(" + value + "); window._rpc[" + std::string(id) +
         "] = undefined";
}
inline std::string rejected(std::string_view id, std::string_view json) {
  return "window._rpc[" + std::string(id) + "].reject(" + std::string(json) + "); window._rpc[" + std::string(id) +
         "] = undefined";
}
// A reply that settles only in the document whose page bridge holds `token`.
inline std::string inDocument(std::string_view token, std::string_view script) {
  return "if(window.external?.ownsToken?.(\"" + std::string(token) + "\")){" + std::string(script) + "}";
}

}  // namespace webview2::testing
