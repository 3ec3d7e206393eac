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
      {"https://h\\x/", UrlError::BadHostCharacter},  {"https://[[h]]/", UrlError::BadIpLiteral},
      {"https://h\xFF/", UrlError::BadHostUtf8},      {"https://h%C3/", UrlError::BadHostUtf8},
      {"https://h%C0%AE/", UrlError::BadHostUtf8},    {"https://[h]/", UrlError::BadIpLiteral},
      {"https://[h]:443/", UrlError::BadIpLiteral},   {"https://[::1/", UrlError::BadHostCharacter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseUrl(c.text).error, c.error) << c.text << ": " << describe(parseUrl(c.text).error);
  }
  // The query's escapes are not examined, whatever they hold.
  EXPECT_TRUE(parseUrl("https://h/?%zz%"));
}

// Brackets hold an IPv6 address as the URL standard reads one, and nothing
// else; the host is the address as written, without its brackets.
TEST(Url, BracketsHoldOnlyAnIpv6Address) {
  const std::string_view addresses[] = {
      "::",
      "::1",
      "1::",
      "1:2:3:4:5:6:7:8",
      "1:2:3:4:5:6:7::",
      "::2:3:4:5:6:7:8",
      "2001:DB8::ff00:42:8329",
      "0000:0:00:000:0000:0:0:1",
      "::ffff:192.0.2.128",
      "64:ff9b::255.255.255.255",
      "1:2:3:4:5:6:0.0.0.0",
  };
  for (std::string_view address : addresses) {
    const std::string text = "https://[" + std::string(address) + "]:443/";
    const auto parsed = parseUrl(text);
    ASSERT_TRUE(parsed) << text << ": " << describe(parsed.error);
    EXPECT_EQ(parsed.url.host, address) << text;
    EXPECT_EQ(parsed.url.port, "443") << text;
  }
  const std::string_view others[] = {
      "",                       // nothing
      "app.example",            // a name
      "localhost",              //
      "127.0.0.1",              // IPv4 alone
      "1",                      // one piece
      ":1",                     // a lone colon first
      "1:",                     // or last
      ":::",                    // a colon too many
      "1::2::3",                // two runs left out
      "1:2:3:4:5:6:7:8:9",      // nine pieces
      "1:2:3:4:5:6:7:8::",      // eight and a run
      "12345::",                // five digits
      "g::",                    // not hexadecimal
      "::1%25eth0",             // a zone
      "::%31",                  // an escape
      "v1.fe80::a",             // the future form
      "::1.2.3",                // three IPv4 parts
      "::1.2.3.4.5",            // five
      "::1.2.3.256",            // a part over 255
      "::01.2.3.4",             // a leading zero
      "::1..2.3",               // an empty part
      "::1.2.3.4x",             // something after it
      "1:2:3:4:5:6:7:1.2.3.4",  // IPv4 past the sixth piece
      "1:2:3:4:5:1.2.3.4",      // too few pieces without a run
      "::.1.2.3",               // a dot without digits
      "[::1]",                  // brackets twice
      " ::1",                   // a space
  };
  for (std::string_view other : others) {
    const std::string text = "https://[" + std::string(other) + "]/";
    EXPECT_EQ(parseUrl(text).error, UrlError::BadIpLiteral) << text;
  }
}

}  // namespace
