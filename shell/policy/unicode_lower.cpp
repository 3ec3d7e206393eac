#include "shell/policy/unicode_lower.h"

#include <algorithm>
#include <cstdint>

#include "webview2/base/utf8.h"

namespace tarnwick {
namespace {

// The simple mappings come in runs (A-Z, the alternating capitals of Latin
// Extended-A, ...): a run is a twelfth of the size of its mappings one by one.
struct SimpleLowerRun {
  char32_t first;
  std::int32_t delta;
  std::uint16_t count;
  std::uint8_t stride;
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
constexpr bool runsApart(const auto& runs) {
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const auto& run = runs[i];
    if (run.count == 0 || (run.stride != 1 && run.stride != 2)) return false;
    const char32_t last = run.first + (run.count - 1u) * run.stride;
    if (i + 1 < std::size(runs) && !(last < runs[i + 1].first)) return false;
  }
  return true;
}
// Lookups are binary searches; a hand-edited table out of order, or with runs
// that overlap, would silently miss mappings.
static_assert(runsApart(kSimpleLower));
static_assert(sortedByCode(kFullLower));

}  // namespace

std::string_view unicodeDataVersion() noexcept {
  return kUnicodeVersion;
}

char32_t simpleLowercase(char32_t c) noexcept {
  // The last run that starts at or before c.
  const auto* after = std::upper_bound(std::begin(kSimpleLower), std::end(kSimpleLower), c,
                                       [](char32_t v, const SimpleLowerRun& run) { return v < run.first; });
  if (after == std::begin(kSimpleLower)) return c;
  const SimpleLowerRun& run = *(after - 1);
  const char32_t offset = c - run.first;
  if (offset % run.stride != 0 || offset / run.stride >= run.count) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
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
