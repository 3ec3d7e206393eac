#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/msgcb.h"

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

inline std::string resolved(std::string_view id, std::string_view json) {
  return "window._rpc[" + std::string(id) + "].resolve(" + std::string(json) + "); window._rpc[" + std::string(id) +
         "] = undefined";
}
inline std::string rejected(std::string_view id, std::string_view json) {
  return "window._rpc[" + std::string(id) + "].reject(" + std::string(json) + "); window._rpc[" + std::string(id) +
         "] = undefined";
}

}  // namespace webview2::testing
