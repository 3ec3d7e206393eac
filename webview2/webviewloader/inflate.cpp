#include "webview2/webviewloader/inflate.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace webview2::webviewloader {
namespace {

// Codes of up to this many bits are looked up in one step; longer ones (rare
// in what zlib writes) walk the lengths. 1,024 entries: a table that fits in
// a block's stack frame, not one that grows with the longest code.
constexpr int kFastBits = 10;

// A canonical Huffman code as RFC 1951 3.2.2 assigns it: how many codes each
// length has, the symbols in code order, and the short codes' symbols by
// their next kFastBits bits of input.
struct Code {
  std::uint16_t count[16];
  std::uint16_t symbol[288];
  std::uint16_t fast[1 << kFastBits];  // symbol << 4 | length, 0: not a short code

  // False for lengths that over-subscribe the code space, or leave part of
  // it unused other than the one case the format needs: a single code of one
  // bit (or none at all), as an encoder writes for a block with one distance.
  bool Build(const std::uint8_t* lengths, unsigned n) noexcept {
    std::uint16_t offset[16];
    std::memset(count, 0, sizeof count);
    for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
    int left = 1;
    unsigned codes = 0;
    offset[1] = 0;
    for (int len = 1; len < 16; ++len) {
      left = 2 * left - count[len];
      if (left < 0) return false;
      codes += count[len];
      if (len < 15) offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
    }
    if (left != 0 && (codes > 1 || codes != count[1])) return false;
    for (unsigned s = 0; s < n; ++s) {
      if (lengths[s] != 0) symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    // The input holds a code's first bit lowest: each short code fills every
    // entry whose low `len` bits are its bits reversed.
    std::memset(fast, 0, sizeof fast);
    unsigned code = 0, k = 0;
    for (int len = 1; len <= kFastBits; ++len, code <<= 1) {
      for (unsigned i = 0; i < count[len]; ++i, ++k, ++code) {
        unsigned reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
        for (unsigned at = reversed; at < (1u << kFastBits); at += 1u << len) {
          fast[at] = static_cast<std::uint16_t>(symbol[k] << 4 | len);
        }
      }
    }
    return true;
  }
};

struct Step {
  std::uint16_t base;
  std::uint8_t extra;
};

// Length codes 257..285 and distance codes 0..29 (RFC 1951 3.2.5), from the
// rule that makes them: after the first `flat` codes, which have no extra
// bits, each group of `group` codes has one extra bit more than the last.
template <std::size_t N>
constexpr std::array<Step, N> Steps(unsigned base, unsigned flat, unsigned group) {
  std::array<Step, N> t{};
  for (unsigned i = 0; i < N; ++i) {
    t[i].extra = static_cast<std::uint8_t>(i < flat ? 0 : (i - flat + group) / group);
    t[i].base = static_cast<std::uint16_t>(base);
    base += 1u << t[i].extra;
  }
  return t;
}

// The last length code stands alone: 258 with no extra bits.
constexpr std::array<Step, 29> kLengths = [] {
  std::array<Step, 29> t = Steps<29>(3, 8, 4);
  t[28] = {258, 0};
  return t;
}();
constexpr std::array<Step, 30> kDistances = Steps<30>(1, 4, 2);

// Bits least significant first, as the format packs them. Past the input it
// hands out zeros and remembers that it ran out; the caller checks `ended`
// before it trusts what it read.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) noexcept : at_(in.data()), end_(in.data() + in.size()) {}

  unsigned Bits(int n) noexcept {
    if (count_ < n) {
      Refill();
      if (count_ < n) {
        ended = true;
        return 0;
      }
    }
    const unsigned value = static_cast<unsigned>(bits_) & ((1u << n) - 1);
    bits_ >>= n;
    count_ -= n;
    return value;
  }

  // The next symbol of `code`, or -1: the input ended (`ended` says so) or
  // the bits are a code `code` leaves undefined.
  int Decode(const Code& code) noexcept {
    if (count_ < 15) Refill();
    if (const unsigned entry = code.fast[bits_ & ((1u << kFastBits) - 1)]; entry != 0) {
      const int len = static_cast<int>(entry & 15);
      if (len > count_) {
        ended = true;
        return -1;
      }
      bits_ >>= len;
      count_ -= len;
      return static_cast<int>(entry >> 4);
    }
    std::uint64_t bits = bits_;
    int value = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      value |= static_cast<int>(bits & 1);
      bits >>= 1;
      const int n = code.count[len];
      if (value - first < n) {
        if (len > count_) {
          ended = true;
          return -1;
        }
        bits_ >>= len;
        count_ -= len;
        return code.symbol[index + value - first];
      }
      index += n;
      first = (first + n) << 1;
      value <<= 1;
    }
    return -1;
  }

  void ToByte() noexcept {
    bits_ >>= count_ & 7;
    count_ &= ~7;
  }

  bool AtEnd() const noexcept { return count_ < 8 && at_ == end_; }

  bool ended = false;

 private:
  void Refill() noexcept {
    while (count_ <= 56 && at_ != end_) {
      bits_ |= std::uint64_t{*at_++} << count_;
      count_ += 8;
    }
  }

  const std::uint8_t* at_;
  const std::uint8_t* end_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept
      : in_(in), out_(out.data()), size_(out.size()) {}

  InflateError Run() noexcept {
    unsigned last;
    do {
      last = in_.Bits(1);
      const unsigned type = in_.Bits(2);
      InflateError e = InflateError::kBlockType;
      if (type == 0) {
        e = Stored();
      } else if (type != 3) {
        Code lit, dist;
        e = type == 1 ? Fixed(lit, dist) : Tables(lit, dist);
        if (e == InflateError::kNone) e = Codes(lit, dist);
      }
      if (e != InflateError::kNone || in_.ended) return Fail(e);
    } while (!last);
    if (at_ != size_) return InflateError::kOutputShort;
    return in_.AtEnd() ? InflateError::kNone : InflateError::kTrailingBytes;
  }

 private:
  // Running out of input is the cause of whatever else went wrong with it.
  InflateError Fail(InflateError e) const noexcept { return in_.ended ? InflateError::kInputEnds : e; }

  InflateError Stored() noexcept {
    in_.ToByte();
    const unsigned length = in_.Bits(16);
    if (length != (in_.Bits(16) ^ 0xFFFFu)) return Fail(InflateError::kStoredLength);
    if (length > size_ - at_) return InflateError::kOutputFull;
    for (unsigned i = 0; i < length; ++i) out_[at_++] = static_cast<std::uint8_t>(in_.Bits(8));
    return InflateError::kNone;
  }

  static InflateError Fixed(Code& lit, Code& dist) noexcept {
    std::uint8_t lengths[288 + 32];
    for (unsigned s = 0; s < sizeof lengths; ++s)
      lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : s < 288 ? 8 : 5;
    lit.Build(lengths, 288);
    dist.Build(lengths + 288, 32);
    return InflateError::kNone;
  }

  InflateError Tables(Code& lit, Code& dist) noexcept {
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const unsigned nlen = in_.Bits(5) + 257, ndist = in_.Bits(5) + 1, ncodes = in_.Bits(4) + 4;
    if (nlen > 286 || ndist > 30) return Fail(InflateError::kTooManyCodes);
    std::uint8_t lengths[286 + 30] = {};
    for (unsigned i = 0; i < ncodes; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(in_.Bits(3));
    Code code_lengths;
    if (!code_lengths.Build(lengths, 19)) return Fail(InflateError::kCodeLengths);
    for (unsigned i = 0; i < nlen + ndist;) {
      const int sym = in_.Decode(code_lengths);
      if (sym < 0) return Fail(InflateError::kUndefinedCode);
      if (sym < 16) {
        lengths[i++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      // 16 repeats the last length 3-6 times, 17 and 18 write 3-10 and
      // 11-138 zeros.
      if (sym == 16 && i == 0) return InflateError::kRepeat;
      const std::uint8_t value = sym == 16 ? lengths[i - 1] : 0;
      unsigned repeat = sym == 18 ? 11 + in_.Bits(7) : 3 + in_.Bits(sym == 16 ? 2 : 3);
      if (repeat > nlen + ndist - i) return Fail(InflateError::kRepeat);
      while (repeat-- != 0) lengths[i++] = value;
    }
    if (!lit.Build(lengths, nlen) || !dist.Build(lengths + nlen, ndist)) return InflateError::kCodeLengths;
    return InflateError::kNone;
  }

  InflateError Codes(const Code& lit, const Code& dist) noexcept {
    for (;;) {
      int sym = in_.Decode(lit);
      if (sym < 0) return Fail(InflateError::kUndefinedCode);
      if (sym < 256) {
        if (at_ == size_) return InflateError::kOutputFull;
        out_[at_++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      if (sym == 256) return InflateError::kNone;
      sym -= 257;
      if (sym >= 29) return InflateError::kUndefinedCode;
      std::size_t length = kLengths[sym].base + in_.Bits(kLengths[sym].extra);
      const int d = in_.Decode(dist);
      if (d < 0) return Fail(InflateError::kUndefinedCode);
      if (d >= 30) return InflateError::kUndefinedCode;
      const std::size_t distance = kDistances[d].base + in_.Bits(kDistances[d].extra);
      if (in_.ended) return InflateError::kInputEnds;
      if (distance > at_) return InflateError::kDistanceTooFar;
      if (length > size_ - at_) return InflateError::kOutputFull;
      // The source may run into the bytes being written: a byte at a time.
      for (; length != 0; --length, ++at_) out_[at_] = out_[at_ - distance];
    }
  }

  Reader in_;
  std::uint8_t* out_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

InflateError Inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept {
  return Inflater(in, out).Run();
}

const char* InflateErrorText(InflateError error) noexcept {
  // One string, the texts in the order of the enumeration: no table of
  // pointers for the loader to relocate.
  static constexpr char kTexts[] =
      "\0the stream ends early"
      "\0a block of type 3"
      "\0a stored block's length fails its check"
      "\0too many length or distance codes"
      "\0over-subscribed or incomplete code lengths"
      "\0a code length repeated out of place"
      "\0a code the format does not define"
      "\0a copy from before the first byte"
      "\0more bytes than expected"
      "\0fewer bytes than expected"
      "\0bytes after the last block";
  const char* text = kTexts;
  for (int i = static_cast<int>(error); i > 0; --i) {
    const char* next = text + std::strlen(text) + 1;
    if (next == kTexts + sizeof kTexts) break;
    text = next;
  }
  return text;
}

}  // namespace webview2::webviewloader
