// The navigation policy's edge cases, with the configured hosts in the URLs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/policy.h"
#include "tarnwick/build_settings.h"

namespace {

using tarnwick::allowedNavigation;
using tarnwick::allowedNewWindow;

const std::string kApp = tarnwick::settings::kAppHost;
const std::string kSignIn = tarnwick::settings::kSignInHost;

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The host with its first character written as a percent-escape ("%61pp...").
std::string escapeFirst(const std::string& host) {
  static const char hex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(host.front());
  return std::string{'%', hex[b >> 4], hex[b & 15]} + host.substr(1);
}

// {A} and {S} stand for the hosts; {A^} and {S^} for them in upper case; {A%}
// for the application host with a percent-escaped first character.
std::string expand(std::string_view pattern) {
  const std::pair<std::string_view, std::string> names[] = {
      {"{A}", kApp}, {"{S}", kSignIn}, {"{A^}", upper(kApp)}, {"{S^}", upper(kSignIn)}, {"{A%}", escapeFirst(kApp)}};
  std::string out(pattern);
  for (const auto& [name, value] : names) {
    for (auto at = out.find(name); at != std::string::npos; at = out.find(name, at + value.size())) {
      out.replace(at, name.size(), value);
    }
  }
  return out;
}

struct Row {
  std::string_view url;  // pattern for expand()
  bool allowed;
};

// clang-format off
const std::vector<Row> kRows = {
    // The blank page, byte for byte only.
    {"about:blank", true},
    {"about:blank#top", false}, {"about:blank?x", false}, {"ABOUT:BLANK", false},
    {" about:blank", false}, {"about:blank ", false}, {"About:blank", false},
    {std::string_view("about:blank\0", 12), false},
    // Other schemes.
    {"about:srcdoc", false}, {"data:text/html,<p>hi</p>", false}, {"blob:https://{A}/5f2c", false},
    {"javascript:alert(1)", false}, {"file:///C:/Windows/win.ini", false}, {"http://{A}/", false},
    {"wss://{A}/", false}, {"ftp://{A}/", false}, {"httpss://{A}/", false}, {"https+x://{A}/", false},
    // The two hosts over HTTPS on the default port, any path, query and fragment.
    {"https://{A}/", true}, {"https://{S}/any/path?x=1#frag", true}, {"https://{A}", true},
    {"https://{S}", true}, {"https://{A}?", true}, {"https://{A}#", true},
    {"https://{A}/a b/ü?q=<x>#frag%41", true},
    {"HTTPS://{A^}/", true}, {"Https://{A}/", true}, {"https://{S^}/", true},
    {"https://{A}:443/", true}, {"https://{A}:/", true}, {"https://{S}:443", true},
    {"https://{A}:443?x", true},
    // Other ports.
    {"https://{A}:444/", false}, {"https://{A}:0443/", false}, {"https://{A}:80/", false},
    {"https://{A}:4430/", false}, {"https://{A}:44/", false}, {"https://{A}:443:443/", false},
    {"https://{A}:abc/", false}, {"https://{A}: 443/", false}, {"https://{A}:+443/", false},
    // User information, whatever it holds.
    {"https://user@{A}/", false}, {"https://@{A}/", false}, {"https://user:secret@{A}/", false},
    {"https://:@{A}/", false}, {"https://{A}@{A}/", false}, {"https://{A}:443@{S}/", false},
    {"https://{A}@evil.example/", false}, {"https://evil.example\\@{A}/", false},
    // Hosts that are not exactly one of the two.
    {"https://{A}./", false}, {"https://.{A}/", false}, {"https://x.{A}/", false},
    {"https://{A}.evil.example/", false}, {"https://x{A}/", false}, {"https://{A}x/", false},
    {"https://evil.example/{A}", false}, {"https://evil.example/?{A}", false},
    {"https://evil.example#@{A}", false}, {"https://evil.example?@{A}/", false},
    {"https://{A}\\evil.example/", false}, {"https://[::1]/", false}, {"https://127.0.0.1/", false},
    {"https://[::1]:443/", false}, {"https://localhost/", false}, {"https:///{A}/", false},
    {"https://", false}, {"https://:443/", false},
    // The authority only after "//".
    {"https:{A}", false}, {"https:/{A}/", false}, {"https:\\\\{A}/", false},
    // Percent-escapes in the host: ASCII escapes fail the parse, others decode
    // to a different host.
    {"https://{A%}/", false}, {"https://{A}%2E/", false}, {"https://{A}%25/", false},
    {"https://{A}%C3%A9/", false}, {"https://{A}%/", false}, {"https://{A}%4/", false},
    {"https://{A}%00/", false}, {"https://{A}%20/", false},
    // Characters a host may not hold.
    {"https://{A} /", false}, {"https://{A}\"/", false}, {"https://{A}</", false},
    {"https://{A}^/", false}, {"https://{A}{/", false}, {"https://{A}|/", false},
    // Invalid UTF-8 in the host is refused, raw or escaped.
    {"https://{A}\xFF/", false}, {"https://{A}%FF/", false}, {"https://\xC0\xAE{A}/", false},
    {"https://{A}\xC3/", false}, {"https://{A}%ED%A0%80/", false},
    // Malformed escapes in path and fragment fail the parse; in the query they pass.
    {"https://{A}/%zz", false}, {"https://{A}/#%G1", false}, {"https://{A}/%", false},
    {"https://{A}/%4", false}, {"https://{A}/#%", false}, {"https://{A}/x%2", false},
    {"https://{A}/?q=%zz", true}, {"https://{A}/?%", true}, {"https://{A}/?q=%zz#ok", true},
    // Control characters anywhere.
    {"https://{A}/\t", false}, {"\thttps://{A}/", false}, {"https://{A}\n/", false},
    {"https://{A}/\r", false}, {"https://{A}/\x7F", false}, {"https://{A}/?q=\x01", false},
    {"https://{A}/#\x1F", false}, {"ht\ttps://{A}/", false},
    {std::string_view("https://{A}/\0", 13), false},
    // Text that is no URL.
    {"", false}, {":", false}, {"://", false}, {"//{A}/", false}, {"{A}", false},
    {"%%%", false}, {"not a url", false}, {"1https://{A}/", false},
    // Brackets hold an IPv6 address only, never a name: no browser opens these,
    // and the rule is no looser than the URL standard.
    {"https://[{A}]/", false}, {"https://[{S}]/", false}, {"https://[{A^}]/", false},
    {"https://[[{A}]]/", false}, {"https://[{A}/", false}, {"https://{A}]/", false},
    {"https://[{A%}]/", false}, {"https://[::ffff:{A}]/", false},
    // Found while fuzzing: brackets with a port; bytes in the path that are not
    // UTF-8 (only escapes are checked there); a host of mixed-case letters.
    {"https://[{A}]:443/", false}, {"https://[{A}]:444/", false}, {"https://[{A}:443]/", false},
    {"https://{A}/\xFF\xFE?\xC0", true}, {"https://{A}/t&&&;//:c\xCC", true},
    {"HtTpS://{S}", true},
};
// clang-format on

TEST(PolicyTable, NavigationDecidesEveryRow) {
  for (const Row& row : kRows) {
    const std::string url = expand(row.url);
    EXPECT_EQ(allowedNavigation(url), row.allowed) << "URL: \"" << url << "\"";
  }
}

// The app's own pages are the application host's HTTPS pages on the default
// port: the sign-in host and the blank page may be navigated to, and are not.
// clang-format off
const std::vector<Row> kAppPageRows = {
    {"https://{A}/", true}, {"https://{A}", true}, {"https://{A}/any/path?x=1#frag", true},
    {"https://{A}:443/", true}, {"https://{A}:/", true}, {"HTTPS://{A^}/", true},
    {"https://{S}/", false}, {"https://{S}/login?next=/", false}, {"https://{S^}/", false},
    {"https://{S}:443/", false}, {"about:blank", false}, {"about:srcdoc", false},
    {"http://{A}/", false}, {"https://{A}:444/", false}, {"https://user@{A}/", false},
    {"https://@{A}/", false}, {"https://{S}@{A}/", false}, {"https://{A}@{S}/", false},
    {"https://x.{A}/", false}, {"https://{A}./", false}, {"https://{A}.{S}/", false},
    {"https://[{A}]/", false}, {"https://{A%}/", false}, {"https://{A}/\t", false},
    {"", false}, {"{A}", false}, {"//{A}/", false},
};
// clang-format on

TEST(PolicyTable, AppPagesAreTheAppHostsAlone) {
  for (const Row& row : kAppPageRows) {
    const std::string url = expand(row.url);
    EXPECT_EQ(tarnwick::appPage(url), row.allowed) << "URL: \"" << url << "\"";
  }
  EXPECT_TRUE(tarnwick::appPage(tarnwick::settings::kStartUrl));
}

// Every app page is a page the window may open; the converse does not hold.
TEST(PolicyTable, AppPagesAreAllowedNavigations) {
  for (const std::vector<Row>* rows : {&kRows, &kAppPageRows}) {
    for (const Row& row : *rows) {
      const std::string url = expand(row.url);
      if (tarnwick::appPage(url)) {
        EXPECT_TRUE(allowedNavigation(url)) << "URL: \"" << url << "\"";
      }
    }
  }
}

// Even what a navigation may open is no reason for a new window.
TEST(PolicyTable, NewWindowRefusesWhatNavigationAllows) {
  EXPECT_FALSE(allowedNewWindow("about:blank"));
  EXPECT_FALSE(allowedNewWindow(tarnwick::settings::kStartUrl));
  EXPECT_FALSE(allowedNewWindow("https://" + kSignIn + "/login"));
}

TEST(PolicyTable, StartUrlIsAllowed) {
  EXPECT_TRUE(allowedNavigation(tarnwick::settings::kStartUrl));
}

// The host with the first `ascii` letter replaced by the UTF-8 text `replacement`.
std::string replaceFirst(std::string host, char ascii, std::string_view replacement) {
  const auto at = host.find(ascii);
  if (at == std::string::npos) return {};
  return host.replace(at, 1, replacement);
}

// Lower-casing is Unicode's: a non-ASCII capital that lower-cases to the host's
// letter matches it. U+212A KELVIN SIGN lower-cases to "k" (and browsers map it
// to "k" too, so it names the same host). U+0130 LATIN CAPITAL LETTER I WITH DOT
// ABOVE lower-cases, in the full mapping, to "i" and a combining dot: another
// host, so refused; the simple mapping's lone "i" would have let a URL through
// that a browser sends to a different host.
TEST(PolicyTable, UnicodeCapitalsInTheHost) {
  bool checked = false;
  for (const std::string& host : {kApp, kSignIn}) {
    if (const std::string kelvin = replaceFirst(host, 'k', "\xE2\x84\xAA"); !kelvin.empty()) {
      EXPECT_TRUE(allowedNavigation("https://" + kelvin + "/")) << kelvin;
      EXPECT_TRUE(allowedNavigation("https://" + replaceFirst(host, 'k', "%E2%84%AA") + "/")) << kelvin;
      EXPECT_TRUE(allowedNavigation("https://" + replaceFirst(host, 'k', "%e2%84%aA"))) << kelvin;
      EXPECT_FALSE(allowedNavigation("https://" + replaceFirst(host, 'k', "%E2%84") + "/")) << kelvin;
      checked = true;
    }
    if (const std::string dotted = replaceFirst(host, 'i', "\xC4\xB0"); !dotted.empty()) {
      EXPECT_FALSE(allowedNavigation("https://" + dotted + "/")) << dotted;
      EXPECT_FALSE(allowedNavigation("https://" + replaceFirst(host, 'i', "%C4%B0") + "/")) << dotted;
      checked = true;
    }
    // FULLWIDTH LATIN SMALL LETTER: no lower-case mapping reaches ASCII.
    EXPECT_FALSE(allowedNavigation("https://\xEF\xBD\x81" + host + "/")) << host;
  }
  if (!checked) GTEST_SKIP() << "neither host holds a k or an i";
}

}  // namespace
