#include "webview2/webviewloader/image_digest.h"

#include <bit>
#include <cstring>

#include "webview2/base/fnv1a.h"

namespace webview2::webviewloader {
namespace {

std::uint64_t LittleEndianWord(const std::uint8_t* bytes, std::size_t count) noexcept {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

std::uint64_t ImageDigest(std::span<const std::uint8_t> bytes) noexcept {
  std::uint64_t hash = kFnv1aOffsetBasis;
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t word;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
    } else {
      word = LittleEndianWord(bytes.data() + i, 8);
    }
    hash = Fnv1aStep(hash, word);
  }
  if (whole != bytes.size()) hash = Fnv1aStep(hash, LittleEndianWord(bytes.data() + whole, bytes.size() - whole));
  return Fnv1aStep(hash, bytes.size());
}

}  // namespace webview2::webviewloader
