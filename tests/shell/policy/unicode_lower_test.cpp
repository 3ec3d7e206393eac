// Lower-casing from the Unicode data, beyond ASCII.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/policy/unicode_lower.h"

namespace {

using tarnwick::appendFullLowercase;
using tarnwick::lowercaseUtf8;
using tarnwick::simpleLowercase;

TEST(UnicodeLower, SimpleMappingFollowsTheData) {
  const struct {
    char32_t upper, lower;
  } cases[] = {
      {U'A', U'a'},
      {U'Z', U'z'},
      {U'É', U'é'},
      {U'Ÿ', U'ÿ'},
      {U'Σ', U'σ'},
      {U'Ω', U'ω'},
      {U'Ά', U'ά'},
      {U'Д', U'д'},
      {U'Ё', U'ё'},
      {U'Ѡ', U'ѡ'},
      {U'Ա', U'ա'},
      {U'Ⴀ', U'ⴀ'},
      {U'Ａ', U'ａ'},
      {U'ẞ', U'ß'},
      {U'\u212A', U'k'},
      {U'\u2126', U'ω'},
      {U'\u0130', U'i'},               // simple mapping: the dot is dropped
      {U'\U00010400', U'\U00010428'},  // DESERET CAPITAL LONG I, outside the BMP
      {U'\U0001E900', U'\U0001E922'},  // ADLAM CAPITAL ALIF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(simpleLowercase(c.upper), c.lower) << "U+" << std::hex << static_cast<unsigned>(c.upper);
  }
}

TEST(UnicodeLower, WithoutMappingStaysTheSame) {
  for (char32_t c : {U'a', U'1', U'-', U'ß', U'ı', U'σ', U'ς', U'中', U'\U0001F600', U'\U0010FFFF', char32_t{0x110000},
                     char32_t{0xD800}}) {
    EXPECT_EQ(simpleLowercase(c), c) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeLower, FullMappingOfDottedCapitalI) {
  std::u32string out;
  appendFullLowercase(U'\u0130', out);
  EXPECT_EQ(out, U"i\u0307");
  out.clear();
  appendFullLowercase(U'É', out);
  EXPECT_EQ(out, U"é");
}

TEST(UnicodeLower, Utf8Text) {
  EXPECT_EQ(lowercaseUtf8("ÉCOLE.Example"), "école.example");
  EXPECT_EQ(lowercaseUtf8("ΣΟΦΙΑ"), "σοφια");  // no final-sigma rule: that one depends on context
  EXPECT_EQ(lowercaseUtf8("МОСКВА"), "москва");
  EXPECT_EQ(lowercaseUtf8("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");  // U+10400 -> U+10428
  EXPECT_EQ(lowercaseUtf8("\xC4\xB0"), "i\xCC\x87");                 // U+0130 -> i U+0307
  EXPECT_EQ(lowercaseUtf8("\xE2\x84\xAA"), "k");                     // KELVIN SIGN
  EXPECT_EQ(lowercaseUtf8(""), "");
}

TEST(UnicodeLower, MalformedUtf8IsRefused) {
  for (std::string_view bad :
       {"\x80", "a\xBF", "\xC0\xAF", "\xC1\x81", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF0\x80\x80\xAF", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\xFF", "\xE2\x84", "abc\xC3", "\xC3\x28"}) {
    EXPECT_EQ(lowercaseUtf8(bad), std::nullopt) << "bytes: " << ::testing::PrintToString(std::string(bad));
    EXPECT_FALSE(tarnwick::isWellFormedUtf8(bad));
  }
  // The edges of the well-formed ranges.
  for (std::string_view good : {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(tarnwick::isWellFormedUtf8(good)) << ::testing::PrintToString(std::string(good));
    EXPECT_TRUE(lowercaseUtf8(good).has_value());
  }
}

// The only capitals outside ASCII whose full lower-case form is ASCII: the host
// comparison rests on this (fuzz_policy checks allowed hosts against it).
TEST(UnicodeLower, OnlyKelvinSignLowersIntoAscii) {
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::u32string out;
    appendFullLowercase(c, out);
    const bool ascii = out.size() == 1 && out[0] < 0x80;
    EXPECT_EQ(ascii, c == 0x212A) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

// The table is stored as runs; every code point, mapped or not, must still
// come out as the installed data has it.
TEST(UnicodeLower, EveryCodePointAsTheDataHasIt) {
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  if (!data) GTEST_SKIP() << "/usr/share/unicode/UnicodeData.txt is not installed (Debian's unicode-data)";
  std::map<char32_t, char32_t> lower;
  std::string line;
  while (std::getline(data, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
    if (fields.size() >= 14 && !fields[13].empty()) {
      lower[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] =
          static_cast<char32_t>(std::stoul(fields[13], nullptr, 16));
    }
  }
  ASSERT_GT(lower.size(), 1000u);
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    const auto it = lower.find(c);
    const char32_t expected = it == lower.end() ? c : it->second;
    if (simpleLowercase(c) != expected) {
      ++wrong;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " lowers to U+"
                    << static_cast<unsigned>(simpleLowercase(c)) << ", the data says U+"
                    << static_cast<unsigned>(expected);
    }
  }
}

}  // namespace
