// Which tarnwick: links open which page of the app, and why the others open
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/links/app_link.h"
#include "shell/links/external_link.h"
#include "tarnwick/build_settings.h"

namespace {

using tarnwick::AppPage;
using tarnwick::appPageForLink;
using tarnwick::appPageFromArguments;
using tarnwick::appPageFromHandover;
using tarnwick::kHandoverTag;
using tarnwick::kMaxLinkBytes;
using tarnwick::LinkRefusal;

// Ends without a slash, so each expected page adds its own path: kApp + "/" is the root, while
// bare kApp is a page with no path, for which appLinkForPage gives no link. It must stay above
// kRows, which is built from it during start-up in order of declaration.
const std::string kApp = std::string("https://") + tarnwick::settings::kAppHost;

struct Row {
  const char* name;
  // A std::string rather than a C string so that a row can hold a zero byte. The NUL row passes
  // its length, 19, because 16 bytes of prefix and the three of a, NUL, b would otherwise be cut
  // at the NUL.
  std::string link;
  std::string page;  // "" when refused
  // Defaults to None so that the rows for accepted links can leave it out; a refused row names its
  // reason and has an empty page.
  LinkRefusal refusal = LinkRefusal::None;
};

// A link whose page is exactly `length` bytes long.
std::string LinkForPageOf(std::size_t length) {
  // The page starts with this head where the link has its 16-byte prefix, so the padding is
  // counted against the head and not against the link. A length below head.size() would wrap the
  // unsigned subtraction and ask for an enormous string.
  const std::string head = kApp + "/";
  return "tarnwick://open/" + std::string(length - head.size(), 'a');
}

// Both table tests below walk these rows. The cap is exclusive and shown on the page's length:
// kMaxLinkBytes - 1 is accepted, kMaxLinkBytes is TooLong. The accepted row swaps the link's first
// 16 bytes for kApp + "/" to get its page. Dot segments are counted, not resolved: a/b/../c goes
// down two and up one and keeps its text, while a/../../x goes down one and up two and is refused.
const std::vector<Row> kRows = {
    {"a page", "tarnwick://open/projects/42", kApp + "/projects/42"},
    {"the root", "tarnwick://open/", kApp + "/"},
    {"query and fragment kept", "tarnwick://open/p?tab=files&x=%20#note-3", kApp + "/p?tab=files&x=%20#note-3"},
    {"escapes kept as they are", "tarnwick://open/%E2%84%AA/%2F%2e", kApp + "/%E2%84%AA/%2F%2e"},
    {"scheme and host in another case", "TARNWICK://Open/projects/42", kApp + "/projects/42"},
    {"a .. that stays inside", "tarnwick://open/a/b/../c", kApp + "/a/b/../c"},
    {"an at sign in the path is no user", "tarnwick://open/@someone", kApp + "/@someone"},
    {"a second slash stays on the app host", "tarnwick://open//elsewhere.example/x", kApp + "//elsewhere.example/x"},
    {"page one under the cap", LinkForPageOf(kMaxLinkBytes - 1),
     LinkForPageOf(kMaxLinkBytes - 1).replace(0, 16, kApp + "/")},
    // Not a link into the app.
    {"empty", "", "", LinkRefusal::NotAnAppLink},
    {"a plain word", "projects", "", LinkRefusal::NotAnAppLink},
    {"a command-line switch", "--disable-web-security", "", LinkRefusal::NotAnAppLink},
    {"https", "https://elsewhere.example/x", "", LinkRefusal::NotAnAppLink},
    {"the app's own https page", kApp + "/projects/42", "", LinkRefusal::NotAnAppLink},
    {"javascript", "javascript:alert(1)", "", LinkRefusal::NotAnAppLink},
    {"tarnwick: without //open/", "tarnwick:projects/42", "", LinkRefusal::NotAnAppLink},
    {"tarnwick:open/", "tarnwick:open/projects", "", LinkRefusal::NotAnAppLink},
    {"another action", "tarnwick://run/calc.exe", "", LinkRefusal::NotAnAppLink},
    {"open without a slash", "tarnwick://open", "", LinkRefusal::NotAnAppLink},
    {"open with a query only", "tarnwick://open?x=1", "", LinkRefusal::NotAnAppLink},
    {"a host beginning with open", "tarnwick://opened/x", "", LinkRefusal::NotAnAppLink},
    {"a user before open", "tarnwick://user@open/x", "", LinkRefusal::NotAnAppLink},
    {"a port after open", "tarnwick://open:8080/x", "", LinkRefusal::NotAnAppLink},
    {"a leading space", " tarnwick://open/x", "", LinkRefusal::NotAnAppLink},
    // The same character and length rules as links for the default browser.
    {"a space", "tarnwick://open/a b", "", LinkRefusal::BadCharacters},
    {"a quote", "tarnwick://open/\"--flag", "", LinkRefusal::BadCharacters},
    {"a control character", "tarnwick://open/a\nb", "", LinkRefusal::BadCharacters},
    {"a NUL byte", std::string("tarnwick://open/a\0b", 19), "", LinkRefusal::BadCharacters},
    {"a backslash", "tarnwick://open/\\\\elsewhere.example\\x", "", LinkRefusal::BadCharacters},
    {"non-ASCII", "tarnwick://open/\xC3\xA9t\xC3\xA9", "", LinkRefusal::BadCharacters},
    {"a malformed escape in the path", "tarnwick://open/%zz", "", LinkRefusal::BadCharacters},
    {"a malformed escape in the fragment", "tarnwick://open/x#%", "", LinkRefusal::BadCharacters},
    {"page at the cap", LinkForPageOf(kMaxLinkBytes), "", LinkRefusal::TooLong},
    {"link far over the cap", "tarnwick://open/" + std::string(100000, 'a'), "", LinkRefusal::TooLong},
    // Dot segments that would climb above the root, escaped or not.
    {"a .. at the root", "tarnwick://open/../x", "", LinkRefusal::LeavesThePath},
    {"more .. than segments", "tarnwick://open/a/../../x", "", LinkRefusal::LeavesThePath},
    {"escaped dots", "tarnwick://open/%2e%2E/x", "", LinkRefusal::LeavesThePath},
    {"half-escaped dots", "tarnwick://open/.%2e/x", "", LinkRefusal::LeavesThePath},
    {"a .. after a dot", "tarnwick://open/./../x", "", LinkRefusal::LeavesThePath},
    {"a .. at the end", "tarnwick://open/..", "", LinkRefusal::LeavesThePath},
};

TEST(AppLink, MapsOnlyOpenLinksToTheAppHost) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const AppPage page = appPageForLink(row.link);
    // The refusal's text is printed on failure, since the enum's number alone would say little.
    EXPECT_EQ(page.refusal, row.refusal) << describe(page.refusal);
    EXPECT_EQ(page.url, row.page);
    // Callers may test an AppPage as a bool, so that conversion has to agree with the refusal for
    // accepted and refused links alike.
    EXPECT_EQ(static_cast<bool>(page), row.refusal == LinkRefusal::None);
  }
}

// The way back, for a restart at the page the user was on: every page a link
// opens has a link that opens that very page, and no other page has one.
TEST(AppLink, APageOfTheAppHasTheLinkThatOpensItAgain) {
  for (const Row& row : kRows) {
    // A refused row has an empty page, so there is nothing to lead back from.
    if (row.refusal != LinkRefusal::None) continue;
    SCOPED_TRACE(row.name);
    const std::string link = tarnwick::appLinkForPage(row.page);
    EXPECT_EQ(appPageForLink(link).url, row.page) << link;
  }
  // Here the exact link is expected, and "" means the page has none. The host has to match as a
  // whole, so the app's host followed by .elsewhere.example does not count. A page on the right
  // host still gets no link when that link would be refused on the way in, as with a space, a ..
  // above the root or too great a length.
  const struct {
    const char* name;
    std::string page;
    std::string link;
  } cases[] = {
      {"a page", kApp + "/projects/42?tab=files#note-3", "tarnwick://open/projects/42?tab=files#note-3"},
      {"the root", kApp + "/", "tarnwick://open/"},
      {"the app host without a path", kApp, ""},
      {"the sign-in host", std::string("https://") + tarnwick::settings::kSignInHost + "/login", ""},
      {"another host", "https://elsewhere.example/x", ""},
      {"a host that begins with the app's", kApp + ".elsewhere.example/x", ""},
      {"a user name before the app host", "https://someone@" + std::string(tarnwick::settings::kAppHost) + "/", ""},
      {"plain http", std::string("http://") + tarnwick::settings::kAppHost + "/x", ""},
      {"about:blank", "about:blank", ""},
      {"a space no link may hold", kApp + "/a b", ""},
      {"a .. above the root", kApp + "/../x", ""},
      {"too long for a link", kApp + "/" + std::string(kMaxLinkBytes, 'a'), ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tarnwick::appLinkForPage(c.page), c.link);
  }
}

TEST(AppLink, ArgumentsGiveNothingOneLinkOrARefusal) {
  // No argument at all gives no value, which differs from one empty argument: that gives a value
  // holding the refusal NotAnAppLink.
  EXPECT_FALSE(appPageFromArguments({}).has_value()) << "no argument: the usual start";
  // A second argument refuses the whole command line, even when the first, or each of the two,
  // would be a good link by itself.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string page;
    LinkRefusal refusal;
  } cases[] = {
      {"one link", {"tarnwick://open/projects/42"}, kApp + "/projects/42", LinkRefusal::None},
      {"a link and a second argument", {"tarnwick://open/projects/42", "--x"}, "", LinkRefusal::SecondArgument},
      {"two links", {"tarnwick://open/a", "tarnwick://open/b"}, "", LinkRefusal::SecondArgument},
      {"one argument that is no link", {"C:\\Users\\ana\\x.html"}, "", LinkRefusal::NotAnAppLink},
      {"one empty argument", {""}, "", LinkRefusal::NotAnAppLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = appPageFromArguments(c.arguments);
    // Has to be an ASSERT, as the lines below dereference the optional; a failure ends the test
    // without trying the remaining cases.
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->refusal, c.refusal);
    EXPECT_EQ(page->url, c.page);
  }
}

TEST(AppLink, AHandoverIsJudgedAsTheLinkItself) {
  const std::string link = "tarnwick://open/projects/42?x=1#y";
  // 16 bytes longer than the cap. The oversized case passes all of it and the cap case only the
  // first kMaxLinkBytes bytes, so one buffer serves both.
  const std::string big = "tarnwick://open/" + std::string(kMaxLinkBytes, 'a');
  const struct {
    const char* name;
    std::uint64_t tag;
    // Points into link, big or a literal, so those two strings are declared before the table and
    // must not change while it is used.
    const void* bytes;
    // The size alone says where the message ends. Counting the terminating NUL, link.size() + 1,
    // makes it part of the link and gets BadCharacters; the literal sizes 18 and 26 leave it out.
    std::size_t size;
    std::string page;
    LinkRefusal refusal;
  } cases[] = {
      {"the link", kHandoverTag, link.data(), link.size(), kApp + "/projects/42?x=1#y", LinkRefusal::None},
      {"another tag", kHandoverTag + 1, link.data(), link.size(), "", LinkRefusal::NotAHandover},
      {"no bytes", kHandoverTag, nullptr, 0, "", LinkRefusal::NotAHandover},
      {"empty", kHandoverTag, link.data(), 0, "", LinkRefusal::NotAHandover},
      {"oversized", kHandoverTag, big.data(), big.size(), "", LinkRefusal::TooLong},
      {"at the cap", kHandoverTag, big.data(), kMaxLinkBytes, "", LinkRefusal::TooLong},
      {"with its terminating NUL", kHandoverTag, link.c_str(), link.size() + 1, "", LinkRefusal::BadCharacters},
      {"cut short inside an escape", kHandoverTag, "tarnwick://open/%4", 18, "", LinkRefusal::BadCharacters},
      {"a foreign host", kHandoverTag, "https://elsewhere.example/", 26, "", LinkRefusal::NotAnAppLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AppPage page = appPageFromHandover(c.tag, c.bytes, c.size);
    EXPECT_EQ(page.refusal, c.refusal) << describe(page.refusal);
    EXPECT_EQ(page.url, c.page);
  }
}

TEST(AppLink, RefusalsNeverCarryTheLink) {
  // The space gets the link refused while a token and a fragment are still in it, so there is
  // something that could show up in the text.
  const std::string secret = "tarnwick://open/a b?token=s3cr3t#frag";
  const AppPage page = appPageForLink(secret);
  // The checks below mean something only for a refused link, so the test stops here if it was
  // accepted.
  ASSERT_FALSE(page);
  const std::string_view said = describe(page.refusal);
  EXPECT_EQ(said.find("s3cr3t"), std::string_view::npos);
  EXPECT_EQ(said.find("frag"), std::string_view::npos);
  // Walks the enum by number, so it relies on NotAnAppLink and NotAHandover being the first and
  // last refusals with no gaps between. A refusal added outside these bounds is covered only once
  // they are moved.
  for (int r = static_cast<int>(LinkRefusal::NotAnAppLink); r <= static_cast<int>(LinkRefusal::NotAHandover); ++r) {
    EXPECT_NE(describe(static_cast<LinkRefusal>(r)), "unknown refusal") << r;
  }
}

}  // namespace
