#include "shell/policy/policy.h"

#include <new>
#include <optional>
#include <string>

#include "shell/policy/unicode_lower.h"
#include "shell/policy/url.h"
#include "tarnwick/build_settings.h"

namespace tarnwick {
namespace {

constexpr std::string_view kBlankPage = "about:blank";
constexpr std::string_view kRequiredScheme = "https";
constexpr std::string_view kDefaultPort = "443";

// The host, lower-cased, of an HTTPS URL on the default port without user
// information; none for anything else.
std::optional<std::string> httpsHost(std::string_view url) {
  const UrlParse parsed = parseUrl(url);
  if (!parsed) return std::nullopt;
  if (parsed.url.scheme != kRequiredScheme) return std::nullopt;
  // Any "@" names a user, even with nothing before it: "https://@A/" is refused.
  if (parsed.url.hasUserInfo) return std::nullopt;
  if (!parsed.url.port.empty() && parsed.url.port != kDefaultPort) return std::nullopt;
  // Invalid UTF-8 was already refused by the parser; lowercaseUtf8 refuses it
  // again rather than guessing what a browser would make of it.
  return lowercaseUtf8(parsed.url.host);
}

bool decideNavigation(std::string_view url) {
  // Byte for byte: "ABOUT:BLANK" or "about:blank#x" are not the blank page.
  if (url == kBlankPage) return true;
  const auto host = httpsHost(url);
  return host && (*host == settings::kSignInHost || *host == settings::kAppHost);
}

bool decideAppPage(std::string_view url) {
  const auto host = httpsHost(url);
  return host && *host == settings::kAppHost;
}

// The embedding calls these from runtime callbacks: running out of memory
// refuses instead of unwinding into the runtime.
bool refusingOnBadAlloc(bool (*decide)(std::string_view), std::string_view url) {
  try {
    return decide(url);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool allowedNavigation(std::string_view url) {
  return refusingOnBadAlloc(decideNavigation, url);
}

bool appPage(std::string_view url) {
  return refusingOnBadAlloc(decideAppPage, url);
}

bool allowedNewWindow(std::string_view) {
  return false;
}

}  // namespace tarnwick
