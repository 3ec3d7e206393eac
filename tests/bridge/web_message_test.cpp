// Reading a page's message from the runtime's JSON form of it: whole (a NUL
// is a character like any other), in UTF-8, and no further than a limit.
#include <gtest/gtest.h>

#include <string>

#include "webview2/bridge/web_message.h"

namespace webview2 {
namespace {

TEST(WebMessage, AStringMessageIsReadWhole) {
  struct Row {
    std::u16string json;
    std::string text;
    bool isString;
  } rows[] = {
      {u"\"plain\"", "plain", true},
      {u"\"\"", "", true},
      {u"\"nul \\u0000 inside\"", std::string("nul \0 inside", 12), true},
      {u"\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"", "\" \\ / \b \f \n \r \t", true},
      {u"\"\\u00e9 \u00e9 \\u20ac\"", "\xC3\xA9 \xC3\xA9 \xE2\x82\xAC", true},
      {u"\"pair \\ud83d\\ude00 raw \U0001F600\"", "pair \xF0\x9F\x98\x80 raw \xF0\x9F\x98\x80", true},
      {u"\"lone \\ud800 \\udc00 \\ud800\\u0041\"",
       "lone \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"
       "A",
       true},
      {std::u16string(u"\"raw lone ") + char16_t(0xD800) + u" " + char16_t(0xDC00) + u"\"",
       "raw lone \xEF\xBF\xBD \xEF\xBF\xBD", true},
      // Other kinds of message have no text for the bridge.
      {u"{\"id\":1}", "", false},
      {u"42", "", false},
      {u"null", "", false},
      // JSON text no runtime writes: no text either.
      {u"\"no end", "", false},
      {u"\"bad \\x escape\"", "", false},
      {u"\"short \\u12\"", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.json.begin(), row.json.end()));
    const WebMessageText read = readWebMessageJson(row.json.c_str(), 1000);
    EXPECT_EQ(read.text, row.text);
    EXPECT_EQ(read.isString, row.isString);
    EXPECT_FALSE(read.cut);
  }
  EXPECT_FALSE(readWebMessageJson(nullptr, 1000).isString);
}

TEST(WebMessage, ALongMessageIsReadOnlyALittleBeyondTheLimit) {
  const std::u16string json = u"\"" + std::u16string(100, u'a') + u"\"";
  for (std::size_t limit : {99u, 100u, 101u}) {
    const WebMessageText read = readWebMessageJson(json.c_str(), limit);
    EXPECT_EQ(read.cut, limit < 100) << limit;
    EXPECT_EQ(read.text.size(), limit < 100 ? limit + 1 : 100u) << limit;
  }
  // A character of several bytes is not split: the text ends after it.
  const std::u16string wide = u"\"" + std::u16string(10, u'\u20AC') + u"\"";
  const WebMessageText read = readWebMessageJson(wide.c_str(), 4);
  EXPECT_TRUE(read.cut);
  EXPECT_EQ(read.text, "\xE2\x82\xAC\xE2\x82\xAC");
}

TEST(WebMessage, TheEchoDropsThePageToken) {
  const std::u16string token = u"0123456789abcdef0123456789abcdef";
  struct Row {
    std::u16string json;
    std::u16string echo;
  } rows[] = {
      {u"\"" + token + u"{\"id\":1}\"", u"\"{\"id\":1}\""},
      {u"\"" + token + u"\"", u"\"\""},
      {u"\"{\"id\":1}\"", u"\"{\"id\":1}\""},
      {u"\"0123456789ABCDEF0123456789abcdef\"", u"\"0123456789ABCDEF0123456789abcdef\""},
      {u"\"0123\"", u"\"0123\""},
      {u"{\"a\":1}", u"{\"a\":1}"},
  };
  for (Row& row : rows) {
    EXPECT_EQ(std::u16string(dropPageToken(row.json.data())), row.echo)
        << std::string(row.json.begin(), row.json.end());
  }
  EXPECT_EQ(dropPageToken(nullptr), nullptr);
}

}  // namespace
}  // namespace webview2
