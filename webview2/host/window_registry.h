#pragma once

#include <cstdint>

namespace webview2 {

class webview;

// The process-wide table from window handle to host object, through which the
// window procedure finds its host. An entry lives as long as its window: the
// host removes it when the window is destroyed, since Windows reuses handle
// values.
webview* getWindowContext(std::uintptr_t window);
void setWindowContext(std::uintptr_t window, webview* host);
// Removes the entry only while it still names `host`.
void removeWindowContext(std::uintptr_t window, const webview* host) noexcept;

}  // namespace webview2
