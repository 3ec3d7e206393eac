/*
 * Checks the conversions between UTF-16 and UTF-8 in both directions, mostly with input that is
 * not well formed. Broken text does not fail a conversion: U+FFFD takes the place of what cannot
 * be decoded. Only a NUL inside UTF-8 text makes StringToUtf16 return no value.
 */
#include "webview2/base/utf16.h"

#include <gtest/gtest.h>

#include <vector>

namespace webview2::w32 {
namespace {

struct Case {
  const char* name;
  std::vector<char16_t> units;  // as laid out in memory; a null-pointer case has none
  bool null_pointer;
  std::string utf8;
};

// A pair is joined before it is encoded: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600,
// four bytes in UTF-8. Each half without its partner becomes one U+FFFD.
TEST(Utf16PtrToString, DecodesTable) {
  const std::vector<Case> cases = {
      {"null pointer", {}, true, ""},
      {"empty", {0}, false, ""},
      {"stops at first NUL", {0x0041, 0x0000, 0x0042, 0}, false, "A"},
      {"unpaired high then ASCII", {0xD800, 0x0078, 0}, false, "\xEF\xBF\xBDx"},
      {"surrogate pair", {0xD83D, 0xDE00, 0}, false, "\xF0\x9F\x98\x80"},
      {"unpaired low", {0xDC00, 0}, false, "\xEF\xBF\xBD"},
      {"high at end", {0x0041, 0xD83D, 0}, false, "A\xEF\xBF\xBD"},
      {"reversed pair", {0xDE00, 0xD83D, 0}, false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two and three byte forms", {0x00E9, 0x20AC, 0}, false, "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    // An empty vector's data() need not be null, so the flag picks the null pointer.
    const char16_t* p = c.null_pointer ? nullptr : c.units.data();
    EXPECT_EQ(Utf16PtrToString(p), c.utf8) << c.name;
  }
}

TEST(Utf16PtrToString, LongStringIsCutAtTheBound) {
  // The bound itself is 2^30 - 1 units; the same rule at a small bound.
  std::u16string text(10, u'a');
  EXPECT_EQ(Utf16PtrToString(text.c_str(), 4), "aaaa");
  // A surrogate pair split by the bound leaves an unpaired high surrogate.
  std::u16string pair = u"ab\xD83D\xDE00";
  EXPECT_EQ(Utf16PtrToString(pair.c_str(), 3), "ab\xEF\xBF\xBD");
  EXPECT_EQ(kMaxUtf16Units, 1073741823u);
}

TEST(StringToUtf16, RoundTripsAndRejectsNul) {
  auto wide = StringToUtf16("Tarnwick \xF0\x9F\x98\x80 \xC3\xA9");
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, u"Tarnwick \xD83D\xDE00 \x00E9");
  EXPECT_EQ(Utf16ToString(*wide), "Tarnwick \xF0\x9F\x98\x80 \xC3\xA9");

  // The length is given because a view made from the literal alone would end at the NUL.
  EXPECT_FALSE(StringToUtf16(std::string_view("a\0b", 3)).has_value());
  ASSERT_TRUE(StringToUtf16("").has_value());
  EXPECT_TRUE(StringToUtf16("")->empty());
}

// Each bad byte gives its own U+FFFD, so the truncated E2 82 gives two, where some decoders write
// one for the whole sequence.
TEST(StringToUtf16, InvalidUtf8BecomesReplacement) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\xFF", u"\xFFFD"},
      {"\xC0\xAF", u"\xFFFD\xFFFD"},                      // overlong '/'
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // encoded surrogate
      {"\xE2\x82", u"\xFFFD\xFFFD"},                      // truncated
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    auto wide = StringToUtf16(c.utf8);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, c.utf16);
  }
}

}  // namespace
}  // namespace webview2::w32
