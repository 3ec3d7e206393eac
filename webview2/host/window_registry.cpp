/*
 * Maps window handles to hosts under one reader-writer lock, so lookups can run side by side while
 * a change excludes them.
 */
#include "webview2/host/window_registry.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace webview2 {
namespace {

struct Registry {
  std::shared_mutex windowContextLock;
  std::unordered_map<std::uintptr_t, webview*> windowContexts;
};

// Built on first use, so it exists before any window procedure can run.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

webview* getWindowContext(std::uintptr_t window) {
  Registry& r = registry();
  std::shared_lock lock(r.windowContextLock);
  auto it = r.windowContexts.find(window);
  // The lock guards the map, not the host: it is released on return, so the host must outlive the
  // caller's use of the pointer.
  return it == r.windowContexts.end() ? nullptr : it->second;
}

void setWindowContext(std::uintptr_t window, webview* host) {
  Registry& r = registry();
  std::unique_lock lock(r.windowContextLock);
  // Assignment replaces an entry already held under this handle value, where emplace would keep
  // the old host.
  r.windowContexts[window] = host;
}

void removeWindowContext(std::uintptr_t window, const webview* host) noexcept {
  Registry& r = registry();
  std::unique_lock lock(r.windowContextLock);
  auto it = r.windowContexts.find(window);
  // A missing entry, or one since set to another host, is left alone.
  if (it != r.windowContexts.end() && it->second == host) r.windowContexts.erase(it);
}

}  // namespace webview2
