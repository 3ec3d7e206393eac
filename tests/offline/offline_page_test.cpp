/*
 * Builds pages from one shared set of words and searches the resulting HTML for text that must or
 * must not appear. The braces passed to BuildPage carry, in order, the not-secure flag, the host,
 * the seconds to the next try and the token for the retry message. HostOf is checked separately,
 * on URLs alone.
 */
#include "webview2/offline/offline_page.h"

#include <gtest/gtest.h>

#include <string>

namespace webview2::offline {
namespace {

OfflinePage Words() {
  OfflinePage words;
  words.Unreachable = "Tarnwick can't reach {host}.";
  words.NotSecure = "The connection to {host} is not secure.";
  words.Retrying = "Check your connection. Trying again in {seconds} seconds.";
  words.TryAgain = "Try again now";
  // Six hex digits, red first: the page must show this as #101418.
  words.Background = 0x101418;
  return words;
}

TEST(OfflinePage, SaysWhatHappenedInTheEmbeddersWordsAndColours) {
  const std::string page = BuildPage(Words(), {false, "app.tarnwick.example", 8, "00ff"});
  // The apostrophe in the words comes out as &#39;, so the embedder's sentences are escaped as
  // well as the host.
  EXPECT_NE(page.find("Tarnwick can&#39;t reach app.tarnwick.example."), std::string::npos) << page;
  EXPECT_NE(page.find("Check your connection. Trying again in 8 seconds."), std::string::npos) << page;
  EXPECT_NE(page.find(">Try again now</button>"), std::string::npos) << page;
  EXPECT_NE(page.find("background:#101418"), std::string::npos) << page;
  EXPECT_NE(page.find("postMessage('retry:00ff')"), std::string::npos) << page;
  EXPECT_EQ(page.find("not secure"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos) << "nothing is fetched";
}

TEST(OfflinePage, NotSecureHasItsOwnSentence) {
  const std::string page = BuildPage(Words(), {true, "app.tarnwick.example", 2, "1"});
  EXPECT_NE(page.find("The connection to app.tarnwick.example is not secure."), std::string::npos) << page;
  EXPECT_EQ(page.find("can&#39;t reach"), std::string::npos);
}

// What a host or words could carry never becomes markup or leaves the
// script's string.
TEST(OfflinePage, TextStaysText) {
  struct Case {
    const char* name;
    std::string_view host;
    std::string_view token;
    // Text the page must lack, except for "{nohost}", which the loop requires to be present.
    const char* absent;
  };
  const Case cases[] = {
      {"markup in the host", "<img src=x onerror=alert(1)>", "ab", "<img"},
      {"a quote in the token", "h", "ab');alert(1)//", "alert"},
      {"an unknown mark", "h", "ab", "{nohost}"},
  };
  for (const Case& c : cases) {
    OfflinePage words = Words();
    // Puts an unknown mark beside a known one, so the host also passes through this sentence.
    words.Retrying = "{nohost} {host}";
    const std::string page = BuildPage(words, {false, c.host, 1, c.token});
    if (std::string_view(c.absent) == "{nohost}") {
      EXPECT_NE(page.find("{nohost}"), std::string::npos) << c.name << ": an unknown mark stays as written";
    } else {
      // Escaping is enough for the host, as "&lt;img" does not match "<img". It is not enough for
      // the token: "alert" would survive an escaped quote, so that text must not reach the page at
      // all.
      EXPECT_EQ(page.find(c.absent), std::string::npos) << c.name << ": " << page;
    }
  }
}

TEST(OfflinePage, HostOfNamesTheHostOnly) {
  EXPECT_EQ(HostOf("https://app.tarnwick.example/projects/42?x#y"), "app.tarnwick.example");
  EXPECT_EQ(HostOf("https://user@app.example:8443/"), "app.example");
  // Colons inside the brackets belong to the address; only the one after "]" starts the port.
  EXPECT_EQ(HostOf("https://[::1]:443/"), "[::1]");
  EXPECT_EQ(HostOf("https://[::1/"), "") << "an unclosed literal names nothing";
  EXPECT_EQ(HostOf("about:blank"), "");
}

}  // namespace
}  // namespace webview2::offline
