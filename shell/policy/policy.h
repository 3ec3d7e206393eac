#pragma once

#include <string_view>

namespace tarnwick {

// Allows a top-level navigation only to "about:blank" or to an HTTPS page on
// the default port of the application host or the sign-in host.
bool allowedNavigation(std::string_view url);

// Whether `url` is one of the app's own pages, trusted with the page bridge
// and the app's permissions: an HTTPS page on the default port of the
// application host. Not the sign-in host (often another party's identity
// provider), which may be navigated to and nothing more, and not
// "about:blank".
bool appPage(std::string_view url);

// Refuses every request of a page to open a new window.
bool allowedNewWindow(std::string_view url);

}  // namespace tarnwick
