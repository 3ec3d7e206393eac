#pragma once

// Where the updater may fetch from, judged in one place: the app's own pages
// (HTTPS, the app's host, the default port, no user) for what a record names,
// and the parts WinHTTP needs of an HTTPS address. The page-permission rules
// in shell/policy may grow a predicate of their own for the app's pages; this
// is the one line to point at it then.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Whether `url` is one of the app's own pages.
bool isAppPage(std::string_view url);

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
