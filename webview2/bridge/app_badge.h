#pragma once

// The Badging API for the app's documents (navigator.setAppBadge and
// clearAppBadge): the script that defines it in the top-level document and
// hands each call to the host through the page bridge, and the host's reading
// of what arrives. Portable.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "webview2/base/error.h"

namespace webview2 {

// The bound function the script calls; one argument: null (a badge with no
// number: a dot) or a whole number from 0 to 2^53 - 1 (0 clears it).
inline constexpr char kAppBadgeFunction[] = "__tarnwick_app_badge";

// A document script, installed after the page bridge's. It defines the two
// methods in the top-level document only (a frame, the app's or another's,
// gets none from us), converts the value as WebIDL's [EnforceRange]
// unsigned long long does (a value that is not a finite number in range is a
// TypeError, a fraction is cut to its whole part) and settles the promise
// once the call is posted, as a browser does once the badge is set.
extern const std::string_view kAppBadgeScript;

// What the page asked for: no number (a dot), or a count (0: no badge).
struct AppBadge {
  std::optional<std::uint64_t> count;
};

// Reads the one argument of a call (its JSON text) as the host must, never
// trusting the page's script: null, or a JSON integer from 0 to 2^53 - 1.
Result<AppBadge> ReadAppBadge(std::span<const std::string_view> arguments);

// The overlay's label, "1" to "9" or "9+" (empty for a dot), and the text a
// screen reader says, "N unread" ("unread" for a dot).
std::string AppBadgeLabel(const AppBadge& badge);
std::string AppBadgeDescription(const AppBadge& badge);

}  // namespace webview2
