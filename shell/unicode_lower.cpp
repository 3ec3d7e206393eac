/*
 * Lowercases UTF-8 text one code point at a time, using two sorted tables: one maps to a single
 * code point, the other to a sequence of up to three. Text is decoded strictly, each code point is
 * looked up in the full table first and the simple one after it, and the result is encoded again.
 * The first malformed sequence ends the work without a result. No mapping looks at neighbouring
 * characters.
 */
#include "shell/unicode_lower.h"

#include <algorithm>
#include <cstdint>

namespace tarnwick {
namespace {

struct SimpleLower {
  char32_t code;
  char32_t lower;
};

// Only the first length entries of lower count; the lookup copies no more than these.
struct FullLower {
  char32_t code;
  std::uint8_t length;
  char32_t lower[3];
};

#include "shell/unicode_lower_data.inc"

// Strictly ascending, so a duplicated code fails the build too.
constexpr bool sortedByCode(const auto& table) {
  for (std::size_t i = 1; i < std::size(table); ++i) {
    if (!(table[i - 1].code < table[i].code)) return false;
  }
  return true;
}
// Lookups are binary searches; a hand-edited table out of order would silently
// miss mappings.
static_assert(sortedByCode(kSimpleLower));
static_assert(sortedByCode(kFullLower));

// Decodes one well-formed UTF-8 sequence at text[i]; advances i. Returns
// nullopt for anything the Unicode standard's table of well-formed byte
// sequences does not list.
std::optional<char32_t> decodeOne(std::string_view text, std::size_t& i) noexcept {
  // Needs i < text.size(). The cast keeps bytes from 0x80 up positive where char is signed. On
  // failure i stays at the start of the bad sequence.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t length;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    // 80 to BF are continuation bytes, C0 and C1 could only begin overlong forms, and F5 upwards
    // would pass U+10FFFF.
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is malformed; checked before the loop reads its
  // bytes.
  if (text.size() - i < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return std::nullopt;
    // Each continuation byte adds six bits: C3 89 starts as 3 and becomes (3 << 6) | 9 = U+00C9.
    c = (c << 6) | (b & 0x3F);
  }
  i += length;
  return c;
}

// Inverse of decodeOne, without checks of its own: U+00E9 gives C0 | 3 = C3, then 80 | 29 = A9.
void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string_view unicodeDataVersion() noexcept { return kUnicodeVersion; }

char32_t simpleLowercase(char32_t c) noexcept {
  const auto* end = std::end(kSimpleLower);
  const auto* it = std::lower_bound(std::begin(kSimpleLower), end, c,
                                    [](const SimpleLower& e, char32_t v) { return e.code < v; });
  // lower_bound stops at the first code not below c, which may be a different one; a code point
  // without an entry maps to itself.
  return it != end && it->code == c ? it->lower : c;
}

void appendFullLowercase(char32_t c, std::u32string& out) {
  const auto* end = std::end(kFullLower);
  const auto* it = std::lower_bound(std::begin(kFullLower), end, c,
                                    [](const FullLower& e, char32_t v) { return e.code < v; });
  if (it != end && it->code == c) {
    out.append(it->lower, it->length);
  } else {
    out += simpleLowercase(c);
  }
}

bool isWellFormedUtf8(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    if (!decodeOne(text, i)) return false;
  }
  return true;
}

std::optional<std::string> lowercaseUtf8(std::string_view text) {
  std::string out;
  // Only a first estimate, as a mapping may need more bytes than its source.
  out.reserve(text.size());
  std::u32string lowered;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = decodeOne(text, i);
    if (!c) return std::nullopt;
    lowered.clear();
    appendFullLowercase(*c, lowered);
    for (char32_t l : lowered) appendUtf8(l, out);
  }
  // Empty text gives an empty string, which is distinct from the nullopt of malformed input.
  return out;
}

}  // namespace tarnwick
