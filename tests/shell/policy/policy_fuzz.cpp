// libFuzzer target over the navigation policy. Every allowed URL is checked
// against a second, deliberately naive reading of what may be allowed, written
// without the parser or the lower-case table; and URLs of a plainly allowed
// form must not be refused. An app page is allowed, and of the application
// host by the same naive reading. The same input as a tarnwick: link: a page it
// opens is the app host's, the link's own text after "tarnwick://open", and
// allowed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/links/app_link.h"
#include "shell/policy/policy.h"
#include "tarnwick/build_settings.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view url) {
  std::fprintf(stderr, "policy invariant broken: %s\nURL (%zu bytes): ", what, url.size());
  for (unsigned char c : url) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `written` (percent-escapes not yet decoded) names `host`: ASCII
// letters in either case, and KELVIN SIGN (U+212A, E2 84 AA) for "k", the one
// capital outside ASCII whose lower-case form is ASCII. Anything else that is
// not ASCII never matches an ASCII host name.
bool namesHost(std::string_view written, std::string_view host) {
  std::string bytes;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '%' && i + 2 < written.size() && hex(written[i + 1]) >= 0 && hex(written[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(written[i + 1]) * 16 + hex(written[i + 2]));
      i += 2;
    } else {
      bytes += written[i];
    }
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < bytes.size(); ++k) {
    if (k >= host.size()) return false;
    if (bytes.compare(i, 3, "\xE2\x84\xAA") == 0) {
      if (host[k] != 'k') return false;
      i += 3;
    } else {
      if (asciiLower(bytes[i]) != host[k]) return false;
      i += 1;
    }
  }
  return k == host.size();
}

// What an allowed URL must look like, read off the text with plain string
// operations: "https" in any case, "//", no "@" in the authority, a port of
// nothing or "443", and one of the two hosts (never in brackets, which hold
// only IPv6 addresses).
bool mayBeAllowed(std::string_view url) {
  if (url == "about:blank") return true;
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  url = url.substr(0, url.find('#'));
  url = url.substr(0, url.find('?'));
  if (url.size() < 8) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (asciiLower(url[i]) != "https"[i]) return false;
  }
  if (url.substr(5, 3) != "://") return false;
  std::string_view authority = url.substr(8);
  authority = authority.substr(0, authority.find('/'));
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (!port.empty() && port != "443") return false;
    host = authority.substr(0, colon);
  }
  return namesHost(host, tarnwick::settings::kAppHost) || namesHost(host, tarnwick::settings::kSignInHost);
}

// The same reading for the app's own pages: the application host only.
bool mayBeAppPage(std::string_view url) {
  if (!mayBeAllowed(url) || url == "about:blank") return false;
  std::string_view authority = url.substr(8);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return namesHost(authority.substr(0, authority.rfind(':')), tarnwick::settings::kAppHost);
}

// A URL any reading allows: "https://" + a host exactly as configured +
// optionally ":443" + a path of letters, digits and "/-._~" only.
bool plainlyAllowed(std::string_view url) {
  for (std::string_view host :
       {std::string_view(tarnwick::settings::kAppHost), std::string_view(tarnwick::settings::kSignInHost)}) {
    const std::string prefix = "https://" + std::string(host);
    if (!url.starts_with(prefix)) continue;
    std::string_view rest = url.substr(prefix.size());
    if (rest.starts_with(":443")) rest.remove_prefix(4);
    if (!rest.empty() && rest.front() != '/') continue;
    bool plain = true;
    for (char c : rest) {
      plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '-' || c == '.' || c == '_' || c == '~');
    }
    if (plain) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const bool allowed = tarnwick::allowedNavigation(url);
  if (allowed && !mayBeAllowed(url)) fail("allowed a URL outside the two hosts' HTTPS pages", url);
  if (!allowed && plainlyAllowed(url)) fail("refused a plain HTTPS URL of an allowed host", url);
  if (tarnwick::allowedNewWindow(url)) fail("allowed a new window", url);
  if (tarnwick::appPage(url) && !allowed) fail("an app page the window may not open", url);
  if (tarnwick::appPage(url) && !mayBeAppPage(url)) fail("an app page outside the app host's HTTPS pages", url);

  const tarnwick::AppPage page = tarnwick::appPageForLink(url);
  if (page) {
    const std::string expected = "https://" + std::string(tarnwick::settings::kAppHost) + std::string(url.substr(15));
    if (url.size() < 16 || page.url != expected) fail("a link opened a page other than its own path", url);
    if (!tarnwick::allowedNavigation(page.url) || !mayBeAllowed(page.url)) fail("a link opened a refused page", url);
    for (unsigned char c : page.url) {
      if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\') fail("a link's page holds a character links may not", url);
    }
  } else if (!page.url.empty()) {
    fail("a refused link named a page", url);
  }
  return 0;
}
