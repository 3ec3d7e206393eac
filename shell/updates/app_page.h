#pragma once

// Where the updater may fetch from: what a record names must be one of the
// app's own pages (`appPage`, shell/policy, the rule the page permissions
// use), and WinHTTP is handed the parts of an HTTPS address.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The tarnwick: link that opens `page` again (its path, query and fragment
// on the app's host), for the new version after an update; the start page's
// link when `page` is no app page. The new version judges it like any link.
std::string relaunchLinkFor(std::string_view page);

struct HttpsAddress {
  std::string host;  // lower-case
  std::string path;  // from the first "/" on, with the query if any
};

// The host and path of an HTTPS address on the default port without user
// information, or nothing for any other address.
std::optional<HttpsAddress> httpsAddressOf(std::string_view url);

}  // namespace tarnwick
