#include "shell/updates/app_page.h"

#include "shell/links/app_link.h"
#include "shell/policy/policy.h"
#include "shell/policy/unicode_lower.h"
#include "shell/policy/url.h"
#include "tarnwick/build_settings.h"

namespace tarnwick {

std::optional<HttpsAddress> httpsAddressOf(std::string_view url) {
  const UrlParse parsed = parseUrl(url);
  if (!parsed || parsed.url.scheme != "https" || !parsed.url.hasAuthority || parsed.url.hasUserInfo) {
    return std::nullopt;
  }
  if (!parsed.url.port.empty() && parsed.url.port != "443") return std::nullopt;
  const auto host = lowercaseUtf8(parsed.url.host);
  if (!host || host->empty()) return std::nullopt;
  // WinHTTP is handed ASCII names only: an IDN host would need its own rules.
  for (const char c : *host) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  // The request path is the text after the authority, query kept, fragment
  // dropped (it never goes to a server).
  const std::size_t authority = url.find("//") + 2;
  const std::size_t slash = url.find_first_of("/?#", authority);
  std::string path = slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
  if (const std::size_t hash = path.find('#'); hash != std::string::npos) path.erase(hash);
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return HttpsAddress{*host, std::move(path)};
}

std::string relaunchLinkFor(std::string_view page) {
  // The link that opens this very page again, as a restart after a session
  // end uses; the start page's when there is none.
  std::string link = appLinkForPage(page);
  return link.empty() ? std::string(kAppLinkPrefix) : link;
}

}  // namespace tarnwick
