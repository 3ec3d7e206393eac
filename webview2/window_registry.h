#pragma once

#include <cstdint>

namespace webview2 {

class webview;

// The process-wide table from window handle to host object, through which the
// window procedure finds its host. Entries are never removed: they outlive
// their windows, as the hosts do.
webview* getWindowContext(std::uintptr_t window);
void setWindowContext(std::uintptr_t window, webview* host);

}  // namespace webview2
