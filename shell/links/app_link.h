#pragma once

// Links into the app: "tarnwick://open/<path>[?query][#fragment]", from an
// e-mail, a chat or another start of the program, names the app host's page
// "https://<app host>/<path>[?query][#fragment]". Whoever sent the link is
// untrusted, so the page it names must pass the navigation policy and the
// rules for links handed to the default browser; anything else opens
// nothing, and the app starts (or stays) at its usual page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/links/external_link.h"

namespace tarnwick {

// The only form a link may take; scheme and "open" in any case.
inline constexpr std::string_view kAppLinkPrefix = "tarnwick://open/";

enum class LinkRefusal {
  None,
  NotAnAppLink,    // another scheme or host, no "//open/", no link at all
  TooLong,         // the link or its page is kMaxLinkBytes bytes or longer
  BadCharacters,   // a space, quote, control character, malformed escape...
  LeavesThePath,   // a ".." segment above the root
  NotAllowed,      // the navigation policy refuses the page
  SecondArgument,  // the program was given more than the link
  NotAHandover,    // a message that is not a link hand-over
};

// Why a link opens nothing, for the log: never the link itself, whose query
// and fragment may carry tokens.
std::string_view describe(LinkRefusal refusal) noexcept;

struct AppPage {
  std::string url;  // the page to open; empty when refused
  LinkRefusal refusal = LinkRefusal::None;
  explicit operator bool() const noexcept { return refusal == LinkRefusal::None; }
};

// The app's page that `link` names, or why there is none.
AppPage appPageForLink(std::string_view link);

// What the program's arguments (those after its own name) ask it to open:
// nothing when there are none, else the one link's page or a refusal.
std::optional<AppPage> appPageFromArguments(std::span<const std::string> arguments);

// The link that opens `page` again (a command line that brings the app back
// to it, after a restart by Windows): "tarnwick://open/..." for a page of the
// app host that this very link opens; empty for any other page (another
// host, the sign-in pages, a page no link may name or one too long).
std::string appLinkForPage(std::string_view page);

// A hand-over from a later start: the message's tag and bytes, exactly the
// link and nothing else. Anyone in the session can send one, so it is judged
// as the link itself is; a wrong tag or an oversized body reads nothing.
inline constexpr std::uint64_t kHandoverTag = 0x4b4e494c4b575254ull;  // "TRWKLINK"
AppPage appPageFromHandover(std::uint64_t tag, const void* bytes, std::size_t size);

}  // namespace tarnwick
