// The inflate against streams Python's zlib wrote (inflate_vectors.py) and
// streams written here by hand, block by block, well formed and not.
#include "webview2/webviewloader/inflate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "loader/deflate_writer.h"

namespace webview2::webviewloader {

// The error's words in failure messages rather than its number.
void PrintTo(InflateError e, std::ostream* os) {
  *os << static_cast<int>(e) << " (" << InflateErrorText(e) << ")";
}

namespace {

using tarnwick_test::CanonicalCodes;
using tarnwick_test::DeflateWriter;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inflates into a buffer of `size` bytes; `out` gets what was written there.
InflateError InflateInto(const Bytes& stream, std::size_t size, Bytes* out = nullptr) {
  Bytes buffer(size, 0xEE);
  const InflateError e = Inflate(stream, buffer);
  if (out != nullptr) *out = buffer;
  return e;
}

Bytes Text(const char* text) {
  return Bytes(text, text + std::char_traits<char>::length(text));
}

struct Vector {
  std::string name;
  Bytes bytes, stream;
};

std::vector<Vector> ZlibVectors() {
  std::vector<Vector> vectors;
  std::ifstream list(TARNWICK_INFLATE_VECTORS_DIR "/cases.txt");
  for (std::string name; std::getline(list, name);) {
    const std::string base = TARNWICK_INFLATE_VECTORS_DIR "/" + name;
    vectors.push_back({name, ReadFile(base + ".bin"), ReadFile(base + ".deflate")});
  }
  return vectors;
}

TEST(Inflate, GivesBackWhatZlibPacked) {
  const std::vector<Vector> vectors = ZlibVectors();
  ASSERT_GE(vectors.size(), 16u) << "inflate_vectors.py wrote too few cases";
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    Bytes out;
    ASSERT_EQ(InflateInto(v.stream, v.bytes.size(), &out), InflateError::kNone);
    EXPECT_TRUE(out == v.bytes);
  }
}

TEST(Inflate, ZlibsStreamsInTheWrongBufferOrWithMoreAfterThemAreRefused) {
  for (const Vector& v : ZlibVectors()) {
    SCOPED_TRACE(v.name);
    if (!v.bytes.empty()) {
      EXPECT_EQ(InflateInto(v.stream, v.bytes.size() - 1), InflateError::kOutputFull);
    }
    EXPECT_EQ(InflateInto(v.stream, v.bytes.size() + 1), InflateError::kOutputShort);
    Bytes longer = v.stream;
    longer.push_back(0);
    EXPECT_EQ(InflateInto(longer, v.bytes.size()), InflateError::kTrailingBytes);
  }
}

TEST(Inflate, EveryStreamCutShortEndsEarly) {
  for (const Vector& v : ZlibVectors()) {
    if (v.stream.size() > 40000) continue;  // the sample below is enough on the smaller ones
    SCOPED_TRACE(v.name);
    // Every cut near either end, and a sample of those between.
    for (std::size_t cut = 0; cut < v.stream.size(); cut += cut < 40 || cut + 40 > v.stream.size() ? 1 : 131) {
      const Bytes head(v.stream.begin(), v.stream.begin() + cut);
      ASSERT_EQ(InflateInto(head, v.bytes.size()), InflateError::kInputEnds) << "cut at " << cut;
    }
  }
}

// A dynamic block's header: HLIT, HDIST, all 19 lengths of the code-length
// code `cl`, then `symbols` in that code (a symbol and, for 16-18, its extra
// bits).
struct LengthSymbol {
  unsigned symbol;
  unsigned extra = 0;
};

// Symbols 0-12 of four bits, 13-18 of five: complete.
const std::vector<int> kCodeLengthCode = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};

void DynamicHeader(DeflateWriter& w, bool last, unsigned nlen, unsigned ndist, const std::vector<int>& cl,
                   const std::vector<LengthSymbol>& symbols) {
  static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Header(last, 2).Bits(nlen - 257, 5).Bits(ndist - 1, 5).Bits(19 - 4, 4);
  for (int symbol : kOrder) w.Bits(cl[symbol], 3);
  const std::vector<unsigned> codes = CanonicalCodes(cl);
  for (const LengthSymbol& s : symbols) {
    w.Code(codes[s.symbol], cl[s.symbol]);
    if (s.symbol >= 16) w.Bits(s.extra, s.symbol == 16 ? 2 : s.symbol == 17 ? 3 : 7);
  }
}

// Code lengths written one symbol each, no repeats.
std::vector<LengthSymbol> Plain(const std::vector<int>& lengths) {
  std::vector<LengthSymbol> symbols;
  for (int len : lengths) symbols.push_back({static_cast<unsigned>(len)});
  return symbols;
}

// Literal/length lengths: 'a', 'b', end of block and length code 257 two
// bits each (complete), the rest none.
std::vector<int> FourLiteralCodes() {
  std::vector<int> lengths(258, 0);
  lengths['a'] = lengths['b'] = lengths[256] = lengths[257] = 2;
  return lengths;
}

// A block in FourLiteralCodes with the distance lengths `dist`, then
// "ab", a copy of three from `distance_code`'s code (of `dist`), the end.
Bytes FourCodesBlock(const std::vector<int>& dist, unsigned distance_code, unsigned distance_bits) {
  const std::vector<int> lit = FourLiteralCodes();
  std::vector<int> all = lit;
  all.insert(all.end(), dist.begin(), dist.end());
  DeflateWriter w;
  DynamicHeader(w, true, 258, static_cast<unsigned>(dist.size()), kCodeLengthCode, Plain(all));
  const std::vector<unsigned> codes = CanonicalCodes(lit);
  w.Code(codes['a'], 2).Code(codes['b'], 2).Code(codes[257], 2).Code(distance_code, distance_bits);
  return w.Code(codes[256], 2).Take();
}

struct Good {
  const char* name;
  Bytes stream;
  Bytes expected;
};

TEST(Inflate, HandWrittenBlocksOfEveryKind) {
  Bytes far(32768);
  for (std::size_t i = 0; i < far.size(); ++i) far[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
  Bytes far_expected = far;
  far_expected.insert(far_expected.end(), far.begin(), far.begin() + 258);

  // The lengths of FourLiteralCodes with four distance codes of two bits,
  // written with every kind of repeat, one of them running on from the
  // last literal/length length into the distance lengths.
  const std::vector<LengthSymbol> with_repeats = {
      {18, 86}, {2}, {2}, {18, 127}, {18, 8}, {2}, {16, 0}, {2}, {2},
  };
  DeflateWriter repeats;
  DynamicHeader(repeats, true, 258, 4, kCodeLengthCode, with_repeats);
  const std::vector<unsigned> four = CanonicalCodes(FourLiteralCodes());
  // "ab", then three from two back (distance code 1 is "01").
  repeats.Code(four['a'], 2).Code(four['b'], 2).Code(four[257], 2).Code(1, 2).Code(four[256], 2);

  // Only literals, and no distance code at all.
  std::vector<int> literals_only(257, 0);
  literals_only['x'] = literals_only[256] = 1;
  DeflateWriter no_distances;
  std::vector<int> all = literals_only;
  all.push_back(0);
  DynamicHeader(no_distances, true, 257, 1, kCodeLengthCode, Plain(all));
  no_distances.Code(0, 1).Code(0, 1).Code(1, 1);

  const Good cases[] = {
      {"a stored block", DeflateWriter().Stored(true, Text("stored")).Take(), Text("stored")},
      {"an empty stored block, then fixed codes",
       DeflateWriter().Stored(false, {}).Header(true, 1).Fixed('o').Fixed('k').Fixed(256).Take(), Text("ok")},
      {"a copy that overlaps what it writes",
       DeflateWriter().Header(true, 1).Fixed('z').FixedCopy(10, 1).Fixed(256).Take(), Text("zzzzzzzzzzz")},
      {"the longest copy from the farthest back",
       DeflateWriter().Stored(false, far).Header(true, 1).FixedCopy(258, 32768).Fixed(256).Take(), far_expected},
      {"length code 284 with all its extra bits set (258, as zlib reads it)",
       DeflateWriter().Header(true, 1).Fixed('q').Fixed(284).Bits(31, 5).FixedDistanceCode(0).Fixed(256).Take(),
       Bytes(259, 'q')},
      {"a single distance code of one bit", FourCodesBlock({1}, 0, 1), Text("abbbb")},
      {"repeats of every kind, one into the distance lengths", repeats.Take(), Text("ababa")},
      {"no distance codes in a block of literals", no_distances.Take(), Text("xx")},
      {"set bits after the last block in its last byte",
       DeflateWriter().Header(true, 1).Fixed('p').Fixed(256).Bits(0x3F, 6).Take(), Text("p")},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    ASSERT_EQ(InflateInto(c.stream, c.expected.size(), &out), InflateError::kNone);
    EXPECT_TRUE(out == c.expected);
  }
}

struct Bad {
  const char* name;
  Bytes stream;
  std::size_t size;
  InflateError error;
};

TEST(Inflate, MalformedStreamsAreRefusedWithTheirReason) {
  auto header = [](unsigned nlen, unsigned ndist, const std::vector<int>& cl, std::vector<LengthSymbol> symbols) {
    DeflateWriter w;
    DynamicHeader(w, true, nlen, ndist, cl, symbols);
    return w.Take();
  };
  std::vector<int> over_subscribed = FourLiteralCodes();
  over_subscribed['c'] = 2;
  std::vector<int> incomplete = FourLiteralCodes();
  incomplete['b'] = 0;
  auto with_one_distance = [](std::vector<int> lit, int len) {
    lit.push_back(len);
    return Plain(lit);
  };
  std::vector<int> cl_incomplete = kCodeLengthCode;
  for (int s = 13; s < 19; ++s) cl_incomplete[s] = 0;
  const std::vector<int> cl_over(19, 1);
  std::vector<int> no_distance = FourLiteralCodes();
  no_distance.push_back(0);
  DeflateWriter uses_missing_distance;
  DynamicHeader(uses_missing_distance, true, 258, 1, kCodeLengthCode, Plain(no_distance));
  const std::vector<unsigned> four = CanonicalCodes(FourLiteralCodes());
  uses_missing_distance.Code(four['a'], 2).Code(four[257], 2).Code(0, 1).Code(four[256], 2);

  const Bad cases[] = {
      {"nothing", {}, 1, InflateError::kInputEnds},
      {"a block of type 3", DeflateWriter().Header(true, 3).Take(), 1, InflateError::kBlockType},
      {"a stored length whose complement is wrong",
       DeflateWriter().StoredWithCheck(true, Text("abc"), 0xFFFF ^ 4).Take(), 3, InflateError::kStoredLength},
      {"a stored block cut short",
       [] {
         Bytes s = DeflateWriter().Stored(true, Text("abcdef")).Take();
         s.pop_back();
         return s;
       }(),
       6, InflateError::kInputEnds},
      {"a stored block longer than the buffer", DeflateWriter().Stored(true, Text("abcdef")).Take(), 5,
       InflateError::kOutputFull},
      {"a block that is not the last, then nothing", DeflateWriter().Stored(false, Text("ab")).Take(), 4,
       InflateError::kInputEnds},
      {"287 literal/length codes", header(287, 1, kCodeLengthCode, {}), 1, InflateError::kTooManyCodes},
      {"32 distance codes", header(258, 32, kCodeLengthCode, {}), 1, InflateError::kTooManyCodes},
      {"an over-subscribed code-length code", header(258, 1, cl_over, {}), 1, InflateError::kCodeLengths},
      {"an incomplete code-length code", header(258, 1, cl_incomplete, {}), 1, InflateError::kCodeLengths},
      {"over-subscribed literal/length lengths", header(258, 1, kCodeLengthCode, with_one_distance(over_subscribed, 1)),
       1, InflateError::kCodeLengths},
      {"incomplete literal/length lengths", header(258, 1, kCodeLengthCode, with_one_distance(incomplete, 1)), 1,
       InflateError::kCodeLengths},
      {"a single distance code of two bits", header(258, 1, kCodeLengthCode, with_one_distance(FourLiteralCodes(), 2)),
       1, InflateError::kCodeLengths},
      {"a repeat of the previous length first", header(258, 1, kCodeLengthCode, {{16, 0}}), 1, InflateError::kRepeat},
      {"zeros repeated past the last length", header(258, 1, kCodeLengthCode, {{18, 127}, {18, 127}, {17, 0}}), 1,
       InflateError::kRepeat},
      {"length code 286", DeflateWriter().Header(true, 1).Fixed('a').Fixed(286).Take(), 4,
       InflateError::kUndefinedCode},
      {"length code 287", DeflateWriter().Header(true, 1).Fixed('a').Fixed(287).Take(), 4,
       InflateError::kUndefinedCode},
      {"distance code 30", DeflateWriter().Header(true, 1).Fixed('a').Fixed(257).FixedDistanceCode(30).Take(), 4,
       InflateError::kUndefinedCode},
      {"distance code 31", DeflateWriter().Header(true, 1).Fixed('a').Fixed(257).FixedDistanceCode(31).Take(), 4,
       InflateError::kUndefinedCode},
      {"the unused half of a one-bit distance code", FourCodesBlock({1}, 1, 1), 5, InflateError::kUndefinedCode},
      {"a copy in a block with no distance code", uses_missing_distance.Take(), 4, InflateError::kUndefinedCode},
      {"a copy from before the first byte", DeflateWriter().Header(true, 1).FixedCopy(3, 1).Fixed(256).Take(), 3,
       InflateError::kDistanceTooFar},
      {"a copy from one byte before the first",
       DeflateWriter().Header(true, 1).Fixed('a').Fixed('b').FixedCopy(3, 3).Fixed(256).Take(), 5,
       InflateError::kDistanceTooFar},
      {"a literal beyond the buffer", DeflateWriter().Header(true, 1).Fixed('a').Fixed('b').Fixed(256).Take(), 1,
       InflateError::kOutputFull},
      {"a copy beyond the buffer", DeflateWriter().Header(true, 1).Fixed('a').FixedCopy(4, 1).Fixed(256).Take(), 4,
       InflateError::kOutputFull},
      {"fewer bytes than the buffer holds", DeflateWriter().Header(true, 1).Fixed('a').Fixed(256).Take(), 2,
       InflateError::kOutputShort},
      {"a byte after the last block",
       [] {
         Bytes s = DeflateWriter().Header(true, 1).Fixed('a').Fixed(256).Take();
         s.push_back(0);
         return s;
       }(),
       1, InflateError::kTrailingBytes},
      {"a fixed block without its end", DeflateWriter().Header(true, 1).Fixed('a').ToByte().Take(), 1,
       InflateError::kInputEnds},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InflateInto(c.stream, c.size), c.error);
  }
}

TEST(Inflate, NeverWritesOutsideItsBuffer) {
  // Streams that would write 11 bytes, into the middle 4 of a larger buffer.
  const Bytes streams[] = {
      DeflateWriter().Header(true, 1).Fixed('z').FixedCopy(10, 1).Fixed(256).Take(),
      DeflateWriter().Stored(true, Text("zzzzzzzzzzz")).Take(),
      DeflateWriter().Header(true, 1).Fixed('z').Fixed('z').Fixed('z').Fixed('z').FixedCopy(7, 4).Fixed(256).Take(),
  };
  for (const Bytes& stream : streams) {
    Bytes buffer(12, 0xEE);
    EXPECT_EQ(Inflate(stream, std::span<std::uint8_t>(buffer).subspan(4, 4)), InflateError::kOutputFull);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      if (i < 4 || i >= 8) {
        EXPECT_EQ(buffer[i], 0xEE) << i;
      }
    }
  }
}

TEST(Inflate, EachErrorHasWordsOfItsOwn) {
  EXPECT_STREQ(InflateErrorText(InflateError::kNone), "");
  std::set<std::string> texts;
  for (int e = 1; e <= static_cast<int>(InflateError::kTrailingBytes); ++e) {
    const std::string text = InflateErrorText(static_cast<InflateError>(e));
    EXPECT_FALSE(text.empty()) << e;
    EXPECT_TRUE(texts.insert(text).second) << e << ": " << text;
  }
  EXPECT_EQ(std::string(InflateErrorText(InflateError::kInputEnds)), "the stream ends early");
  EXPECT_EQ(std::string(InflateErrorText(InflateError::kTrailingBytes)), "bytes after the last block");
  // A value beyond the enumeration reads nothing outside the texts.
  EXPECT_EQ(std::string(InflateErrorText(static_cast<InflateError>(200))), "bytes after the last block");
}

}  // namespace
}  // namespace webview2::webviewloader
