#pragma once

// The document the window shows when an app page cannot be reached: built
// here from the embedder's words and colours, nothing of the failed page in
// it, no script but the one that sends its own retry word.

#include <cstdint>
#include <string>
#include <string_view>

#include "webview2/webview.h"

namespace webview2::offline {

// What the page says this time.
struct PageFacts {
  bool not_secure = false;    // the server's certificate was refused
  std::string_view host;      // the host that could not be reached
  std::uint32_t seconds = 0;  // until the next try
  std::string_view token;     // the word the button sends back
};

// The host of an absolute URL ("https://a.example:8443/x" → "a.example"),
// or empty when there is none to name.
std::string_view HostOf(std::string_view url) noexcept;

// The whole document, UTF-8. Each text is written as text: markup in the
// words or the host shows as it is, and never runs.
std::string BuildPage(const OfflinePage& words, const PageFacts& facts);

// The message the page's button posts: `retry:` and the token.
std::string RetryMessage(std::string_view token);

}  // namespace webview2::offline
