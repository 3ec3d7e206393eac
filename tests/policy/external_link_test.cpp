// Which refused URLs may be handed to the default browser, and the one launch
// per gesture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/external_link.h"

namespace {

using tarnwick::kMaxExternalUrlLength;
using tarnwick::LaunchGate;
using tarnwick::openableExternally;

// Checks two separate decisions about sending a link to the default browser: whether the URL's
// text is acceptable, and whether the user's recent input justifies a launch now. URLs go through
// openableExternally one by one. The gate test replays each row's steps on one LaunchGate, since
// an answer depends on the launches before it; times are plain numbers in milliseconds, so nothing
// waits on a real clock. The last test covers rebuilding a 64-bit input time from its low 32 bits.
struct Row {
  const char* name;
  std::string url;
  bool openable;
};

// The head is 20 bytes, so Padded(25) ends in five letters; a length below 20 would wrap the
// unsigned subtraction.
std::string Padded(std::size_t length) {
  const std::string head = "https://example.com/";
  return head + std::string(length - head.size(), 'a');
}

// The cap is exclusive: kMaxExternalUrlLength - 1 bytes pass and kMaxExternalUrlLength do not. The
// NUL row gives its length, 20 + 2 = 22, because the bare literal would be cut at the NUL and
// leave an openable URL.
const std::vector<Row> kRows = {
    {"plain https", "https://example.com/", true},
    {"path, query and fragment", "https://example.com/a/b?c=d&e=f#g", true},
    {"percent-escapes", "https://example.com/%E2%84%AA?q=%20", true},
    {"port", "https://example.com:8443/", true},
    {"international host, as the runtime hands it", "https://xn--bcher-kva.example/", true},
    {"sub-delimiters", "https://example.com/!$&'()*+,;=", true},
    {"one under the cap", Padded(kMaxExternalUrlLength - 1), true},
    {"at the cap", Padded(kMaxExternalUrlLength), false},
    {"far over the cap", Padded(kMaxExternalUrlLength * 4), false},
    {"empty", "", false},
    // Other schemes: the default browser is only for web pages.
    {"http", "http://example.com/", false},
    {"mailto", "mailto:someone@example.com", false},
    {"javascript", "javascript:alert(1)", false},
    {"file", "file:///C:/Windows/System32/calc.exe", false},
    {"file share", "file://server/share/x.exe", false},
    {"custom scheme", "tarnwick-custom://x/", false},
    {"ms-settings", "ms-settings:privacy", false},
    {"data", "data:text/html,<b>x</b>", false},
    {"upper-case scheme", "HTTPS://example.com/", false},
    {"scheme without slashes", "https:example.com", false},
    {"no host", "https:///path", false},
    {"blank page", "about:blank", false},
    // A user name or password.
    {"user and password", "https://user:pw@example.com/", false},
    {"user", "https://user@example.com/", false},
    {"empty user", "https://@example.com/", false},
    {"at sign in the path is not a user", "https://example.com/@x", true},
    // Characters that could end or extend the argument on a command line.
    {"space", "https://example.com/a b", false},
    {"quote", "https://example.com/\"--flag", false},
    {"quote after the host", "https://example.com\" --flag=\"x", false},
    {"backslash", "https://example.com\\..\\x", false},
    {"caret", "https://example.com/^", false},
    {"pipe", "https://example.com/|calc", false},
    {"angle brackets", "https://example.com/<x>", false},
    {"backtick", "https://example.com/`x`", false},
    {"braces", "https://example.com/{x}", false},
    {"non-ASCII", "https://example.com/\xC3\xA9", false},
    // Control characters anywhere.
    {"line feed", "https://example.com/\nx", false},
    {"carriage return", "https://example.com/\rx", false},
    {"tab", "https://example.com/\tx", false},
    {"NUL", std::string("https://example.com/\0x", 22), false},
    {"DEL", "https://example.com/\x7Fx", false},
    // Malformed URLs the parser refuses.
    {"bad percent-escape", "https://example.com/%zz", false},
};

TEST(ExternalLink, Table) {
  for (const Row& row : kRows) {
    EXPECT_EQ(openableExternally(row.url), row.openable) << row.name << ": " << row.url.substr(0, 80);
  }
}

TEST(ExternalLink, OneLaunchPerGesture) {
  struct Step {
    std::uint64_t at_ms;
    bool admitted;
  };
  const Step steps[] = {
      {0, true},      // the first launch ever, even at tick 0
      {0, false},     // the same gesture's new-window request and navigation
      {999, false},   // still within the gesture
      {1000, true},   // a second click, a second apart
      {1500, false},
      {500, false},   // a clock that went backwards
      {2000, true},
      {~0ull, true},  // far later
  };
  LaunchGate gate;
  for (const Step& step : steps) EXPECT_EQ(gate.admit(step.at_ms), step.admitted) << "at " << step.at_ms;
}

TEST(ExternalLink, GestureCountsFromTheEndOfASlowLaunch) {
  LaunchGate gate;
  ASSERT_TRUE(gate.admit(100));
  gate.launched(5000);  // the launch took almost five seconds
  EXPECT_FALSE(gate.admit(5100)) << "a request that queued behind the launch";
  gate.launched(4000);  // an earlier end changes nothing
  EXPECT_FALSE(gate.admit(5999));
  EXPECT_TRUE(gate.admit(6000));
}

}  // namespace
