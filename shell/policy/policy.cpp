#include "shell/policy/policy.h"

#include <new>

#include "shell/policy/unicode_lower.h"
#include "shell/policy/url.h"
#include "tarnwick/build_settings.h"

namespace tarnwick {
namespace {

constexpr std::string_view kBlankPage = "about:blank";
constexpr std::string_view kRequiredScheme = "https";
constexpr std::string_view kDefaultPort = "443";

bool decide(std::string_view url) {
  // Byte for byte: "ABOUT:BLANK" or "about:blank#x" are not the blank page.
  if (url == kBlankPage) return true;
  const UrlParse parsed = parseUrl(url);
  if (!parsed) return false;
  if (parsed.url.scheme != kRequiredScheme) return false;
  // Any "@" names a user, even with nothing before it: "https://@A/" is refused.
  if (parsed.url.hasUserInfo) return false;
  if (!parsed.url.port.empty() && parsed.url.port != kDefaultPort) return false;
  // Invalid UTF-8 was already refused by the parser; lowercaseUtf8 refuses it
  // again rather than guessing what a browser would make of it.
  const auto host = lowercaseUtf8(parsed.url.host);
  if (!host) return false;
  return *host == settings::kSignInHost || *host == settings::kAppHost;
}

}  // namespace

bool allowedNavigation(std::string_view url) {
  // The embedding calls this from a runtime callback: running out of memory
  // refuses the navigation instead of unwinding into the runtime.
  try {
    return decide(url);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool allowedNewWindow(std::string_view) {
  return false;
}

}  // namespace tarnwick
