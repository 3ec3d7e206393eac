#pragma once

// Raw deflate streams written by hand, block by block, for tests that need a
// stream no compressor writes: one corner of the format at a time, or a
// malformed one. The codes are RFC 1951's own tables, written out here as
// the document gives them, not taken from the inflate under test.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick_test {

class DeflateWriter {
 public:
  // `n` bits of `value`, least significant first (header fields, extra bits).
  DeflateWriter& Bits(unsigned value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
    return *this;
  }
  // A Huffman code of `len` bits, most significant first.
  DeflateWriter& Code(unsigned code, int len) {
    for (int i = len - 1; i >= 0; --i) Bit((code >> i) & 1);
    return *this;
  }
  DeflateWriter& Header(bool last, unsigned type) { return Bits(last ? 1 : 0, 1).Bits(type, 2); }

  // A stored block: header, padding to the byte, LEN, NLEN, the bytes.
  DeflateWriter& Stored(bool last, const std::vector<std::uint8_t>& data) {
    return StoredWithCheck(last, data, static_cast<unsigned>(data.size()) ^ 0xFFFFu);
  }
  DeflateWriter& StoredWithCheck(bool last, const std::vector<std::uint8_t>& data, unsigned nlen) {
    Header(last, 0);
    ToByte();
    Bits(static_cast<unsigned>(data.size()), 16).Bits(nlen, 16);
    for (std::uint8_t b : data) Bits(b, 8);
    return *this;
  }

  // Symbols of the fixed codes (RFC 1951 3.2.6).
  DeflateWriter& Fixed(unsigned symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xC0 + symbol - 280, 8);
  }
  DeflateWriter& FixedDistanceCode(unsigned code) { return Code(code, 5); }
  // A copy of `length` bytes from `distance` back, in the fixed codes.
  DeflateWriter& FixedCopy(unsigned length, unsigned distance) {
    const unsigned l = LengthCode(length);
    Fixed(257 + l).Bits(length - kLengthBase[l], kLengthExtra[l]);
    const unsigned d = DistanceCode(distance);
    return FixedDistanceCode(d).Bits(distance - kDistanceBase[d], kDistanceExtra[d]);
  }

  DeflateWriter& ToByte() {
    while (count_ != 0) Bit(0);
    return *this;
  }
  std::vector<std::uint8_t> Take() {
    if (count_ != 0) out_.push_back(pending_);
    count_ = 0;
    pending_ = 0;
    return std::move(out_);
  }

  static constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr unsigned kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                 33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

  static unsigned LengthCode(unsigned length) {
    unsigned l = 28;
    while (kLengthBase[l] > length) --l;
    return l;
  }
  static unsigned DistanceCode(unsigned distance) {
    unsigned d = 29;
    while (kDistanceBase[d] > distance) --d;
    return d;
  }

 private:
  void Bit(unsigned bit) {
    pending_ = static_cast<std::uint8_t>(pending_ | (bit << count_));
    if (++count_ == 8) {
      out_.push_back(pending_);
      pending_ = 0;
      count_ = 0;
    }
  }

  std::vector<std::uint8_t> out_;
  std::uint8_t pending_ = 0;
  int count_ = 0;
};

// The canonical codes of RFC 1951 3.2.2 for a list of code lengths (0: no code).
inline std::vector<unsigned> CanonicalCodes(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int len : lengths) ++count[len];
  count[0] = 0;
  unsigned next[16] = {};
  unsigned code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<unsigned> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// `data` as stored blocks only, the last one marked: the simplest stream
// there is, for images the tests make themselves.
inline std::vector<std::uint8_t> StoredStream(const std::vector<std::uint8_t>& data) {
  DeflateWriter w;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
    w.Stored(at + n == data.size(), std::vector<std::uint8_t>(data.begin() + at, data.begin() + at + n));
    at += n;
  } while (at < data.size());
  return w.Take();
}

}  // namespace tarnwick_test
