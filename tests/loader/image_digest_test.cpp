// The digest that guards a packed image: every change it must notice, in
// every part of a buffer (whole words and the short tail alike).
#include "webview2/webviewloader/image_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <set>
#include <vector>

namespace webview2::webviewloader {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

TEST(ImageDigest, AnyOneBitChangedChangesIt) {
  const Bytes original = Counting(4099);  // whole words and a 3-byte tail
  const std::uint64_t digest = ImageDigest(original);
  struct Case {
    const char* name;
    std::size_t at;
  };
  const Case cases[] = {
      {"first byte", 0},         {"last byte of the first word", 7}, {"a middle word", 2048},
      {"last whole word", 4095}, {"first byte of the tail", 4096},   {"last byte", 4098},
  };
  for (const Case& c : cases) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(testing::Message() << c.name << ", bit " << bit);
      Bytes changed = original;
      changed[c.at] ^= static_cast<std::uint8_t>(1u << bit);
      EXPECT_NE(ImageDigest(changed), digest);
    }
  }
}

TEST(ImageDigest, TheLengthCountsNotOnlyTheBytes) {
  // Zeros added at the end pad the last word the same way: only the length
  // tells these apart.
  std::set<std::uint64_t> seen;
  for (std::size_t size = 0; size <= 17; ++size) {
    EXPECT_TRUE(seen.insert(ImageDigest(Bytes(size, 0))).second) << size << " zero bytes";
  }
}

TEST(ImageDigest, SwappedWordsChangeIt) {
  Bytes bytes = Counting(64);
  const std::uint64_t digest = ImageDigest(bytes);
  std::swap_ranges(bytes.begin(), bytes.begin() + 8, bytes.begin() + 8);
  EXPECT_NE(ImageDigest(bytes), digest);
}

#if defined(TARNWICK_DIGEST_VECTORS_PATH)
// The packer computes the digest in Python when it packs the image; the two
// must agree, or the program refuses its own loader.
TEST(ImageDigest, AgreesWithThePackersTwin) {
  std::ifstream vectors(TARNWICK_DIGEST_VECTORS_PATH);
  ASSERT_TRUE(vectors) << TARNWICK_DIGEST_VECTORS_PATH;
  std::size_t size = 0;
  std::string expected;
  int compared = 0;
  while (vectors >> size >> expected) {
    char actual[17];
    std::snprintf(actual, sizeof actual, "%016llx", static_cast<unsigned long long>(ImageDigest(Counting(size))));
    EXPECT_EQ(actual, expected) << "size " << size;
    ++compared;
  }
  EXPECT_GT(compared, 20);
}
#endif

}  // namespace
}  // namespace webview2::webviewloader
