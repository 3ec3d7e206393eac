#include "shell/policy/unicode_lower.h"

#include <algorithm>
#include <cstdint>

#include "webview2/base/utf8.h"

namespace tarnwick {
namespace {

struct SimpleLower {
  char32_t code;
  char32_t lower;
};

struct FullLower {
  char32_t code;
  std::uint8_t length;
  char32_t lower[3];
};

#include "shell/policy/unicode_lower_data.inc"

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

}  // namespace

std::string_view unicodeDataVersion() noexcept {
  return kUnicodeVersion;
}

char32_t simpleLowercase(char32_t c) noexcept {
  const auto* end = std::end(kSimpleLower);
  const auto* it =
      std::lower_bound(std::begin(kSimpleLower), end, c, [](const SimpleLower& e, char32_t v) { return e.code < v; });
  return it != end && it->code == c ? it->lower : c;
}

void appendFullLowercase(char32_t c, std::u32string& out) {
  const auto* end = std::end(kFullLower);
  const auto* it =
      std::lower_bound(std::begin(kFullLower), end, c, [](const FullLower& e, char32_t v) { return e.code < v; });
  if (it != end && it->code == c) {
    out.append(it->lower, it->length);
  } else {
    out += simpleLowercase(c);
  }
}

bool isWellFormedUtf8(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    if (!webview2::utf8::DecodeOne(text, i)) return false;
  }
  return true;
}

std::optional<std::string> lowercaseUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::u32string lowered;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = webview2::utf8::DecodeOne(text, i);
    if (!c) return std::nullopt;
    lowered.clear();
    appendFullLowercase(*c, lowered);
    for (char32_t l : lowered) webview2::utf8::Append(out, l);
  }
  return out;
}

}  // namespace tarnwick
