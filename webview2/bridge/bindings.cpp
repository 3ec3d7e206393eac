/*
 * Keeps a mutex-guarded map from names to shared constant functions; a lookup copies the pointer
 * under the lock, so the caller can invoke the function after the lock is released.
 */
#include "webview2/bridge/bindings.h"

namespace webview2 {

Error Bindings::Bind(std::string_view name, BoundFunction function) {
  if (name.empty()) return Error("Bind: the name must not be empty");
  if (!function.invoke) return Error("Bind: the function for \"" + std::string(name) + "\" is empty");
  // Allocated before locking, so the lock covers just the map update.
  auto shared = std::make_shared<const BoundFunction>(std::move(function));
  std::string key(name);
  std::lock_guard lock(m_);
  functions_.insert_or_assign(std::move(key), std::move(shared));
  return {};
}

std::shared_ptr<const BoundFunction> Bindings::Lookup(const std::string& name) const {
  std::lock_guard lock(m_);
  const auto found = functions_.find(name);
  return found == functions_.end() ? nullptr : found->second;
}

}  // namespace webview2
