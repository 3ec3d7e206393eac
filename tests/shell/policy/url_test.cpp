// What the URL parser reads from the authority, and why it fails.
#include <gtest/gtest.h>

#include "shell/policy/url.h"

namespace {

using tarnwick::parseUrl;
using tarnwick::UrlError;

TEST(Url, ReadsTheAuthority) {
  const struct {
    std::string_view text, scheme, userInfo, host, port;
    bool hasAuthority, hasUserInfo;
  } cases[] = {
      {"HTTPS://a.example:443/p?q#f", "https", "", "a.example", "443", true, false},
      {"https://u:p@w@h.example:/", "https", "u:p@w", "h.example", "", true, true},
      {"https://@h", "https", "", "h", "", true, true},
      {"https://h:x1/", "https", "", "h:x1", "", true, false},  // no port: all is host
      {"https://[::1]:8443/", "https", "", "::1", "8443", true, false},
      {"https://[::1]/", "https", "", "::1", "", true, false},  // "1]" is no port: all is host
      {"https://h%C3%A9%25/", "https", "", "h\xC3\xA9%", "", true, false},
      {"https://h?x=/@y", "https", "", "h", "", true, false},
      {"https://h#/@y", "https", "", "h", "", true, false},
      {"mailto:x@y", "mailto", "", "", "", false, false},
      {"//h/p", "", "", "h", "", true, false},
      {"a?b:c", "", "", "", "", false, false},
      {"C+x-y.z://h", "c+x-y.z", "", "h", "", true, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parseUrl(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << describe(parsed.error);
    EXPECT_EQ(parsed.url.scheme, c.scheme) << c.text;
    EXPECT_EQ(parsed.url.hasAuthority, c.hasAuthority) << c.text;
    EXPECT_EQ(parsed.url.hasUserInfo, c.hasUserInfo) << c.text;
    EXPECT_EQ(parsed.url.userInfo, c.userInfo) << c.text;
    EXPECT_EQ(parsed.url.host, c.host) << c.text;
    EXPECT_EQ(parsed.url.port, c.port) << c.text;
  }
}

TEST(Url, KeepsThePathAsWritten) {
  const struct {
    std::string_view text, path;
  } cases[] = {
      {"https://h/a/%2E%2e/b?q=/x#/y", "/a/%2E%2e/b"},
      {"https://h", ""},
      {"https://h?q", ""},
      {"https://h//x/", "//x/"},
      {"mailto:x@y?subject=z", "x@y"},
      {"a/b#c", "a/b"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseUrl(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed.url.path, c.path) << c.text;
  }
}

TEST(Url, FailsForTheRightReason) {
  const struct {
    std::string_view text;
    UrlError error;
  } cases[] = {
      {"https://h/\x7F", UrlError::ControlCharacter}, {"https://h/?\x1F", UrlError::ControlCharacter},
      {"https://h/#\n", UrlError::ControlCharacter},  {"https://h/%g0", UrlError::BadPercentEscape},
      {"https://h/%0", UrlError::BadPercentEscape},   {"https://h/#%", UrlError::BadPercentEscape},
      {"https:%zz", UrlError::BadPercentEscape},      {"https://%68/", UrlError::BadHostEscape},
      {"https://h%7F/", UrlError::BadHostEscape},     {"https://h%2/", UrlError::BadHostEscape},
      {"https://h%/", UrlError::BadHostEscape},       {"https://h /", UrlError::BadHostCharacter},
      {"https://h\\x/", UrlError::BadHostCharacter},  {"https://[[h]]/", UrlError::BadHostCharacter},
      {"https://h\xFF/", UrlError::BadHostUtf8},      {"https://h%C3/", UrlError::BadHostUtf8},
      {"https://h%C0%AE/", UrlError::BadHostUtf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseUrl(c.text).error, c.error) << c.text << ": " << describe(parseUrl(c.text).error);
  }
  // The query's escapes are not examined, whatever they hold.
  EXPECT_TRUE(parseUrl("https://h/?%zz%"));
}

}  // namespace
