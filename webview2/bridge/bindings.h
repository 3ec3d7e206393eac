#pragma once

// The functions that pages may call by name. Safe to use from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "webview2/bridge/bound_function.h"
#include "webview2/base/error.h"

namespace webview2 {

class Bindings {
 public:
  // Binds `function` under `name`. A name bound before is bound anew: calls
  // already running finish with the old function, later messages reach the new
  // one. An empty name (a message without "method" asks for it) and a function
  // without a way to invoke it are refused.
  Error Bind(std::string_view name, BoundFunction function);

  // The function bound under `name`, or null. The registry's own lock is held
  // for the lookup only; the function stays alive while the caller holds it.
  std::shared_ptr<const BoundFunction> Lookup(const std::string& name) const;

 private:
  mutable std::mutex m_;
  std::unordered_map<std::string, std::shared_ptr<const BoundFunction>> functions_;
};

}  // namespace webview2
