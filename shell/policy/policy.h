#pragma once

#include <string_view>

namespace tarnwick {

// Allows a top-level navigation only to "about:blank" or to an HTTPS page on
// the default port of the application host or the sign-in host.
bool allowedNavigation(std::string_view url);

// Refuses every request of a page to open a new window.
bool allowedNewWindow(std::string_view url);

}  // namespace tarnwick
