/*
 * Cleans the text in one pass that stops once past the limit, and only then cuts it back to fit
 * the ellipsis.
 */
#include "webview2/host/notification_text.h"

namespace webview2 {
namespace {

constexpr char16_t kEllipsis = u'\u2026';
constexpr char16_t kReplacement = u'\uFFFD';

bool IsControl(char32_t c) noexcept {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
bool IsHigh(char16_t u) noexcept {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) noexcept {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::u16string BalloonText(std::u16string_view text, std::size_t max_units) {
  std::u16string clean;
  // A pair added right at the limit overshoots by two units, so this buffer never has to grow.
  clean.reserve(text.size() < max_units + 2 ? text.size() : max_units + 2);
  for (std::size_t i = 0; i < text.size() && clean.size() <= max_units; ++i) {
    const char16_t unit = text[i];
    if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
      clean.push_back(unit);
      clean.push_back(text[++i]);
    } else if (IsHigh(unit) || IsLow(unit)) {
      clean.push_back(kReplacement);
    } else if (unit == u'\t' || unit == u'\n' || unit == u'\r') {
      // A leading break is dropped, and a CR LF pair gives a single space.
      if (!clean.empty() && clean.back() != u' ') clean.push_back(u' ');
    } else if (!IsControl(unit)) {
      clean.push_back(unit);
    }
  }
  if (clean.size() <= max_units) return clean;
  if (max_units == 0) return {};
  // Room for the ellipsis, never half a surrogate pair left before it.
  std::size_t keep = max_units - 1;
  // With a limit of 4, "ab", a pair and "c" keep 3 units, then 2, as the third is a high half.
  if (keep > 0 && IsHigh(clean[keep - 1])) --keep;
  clean.resize(keep);
  clean.push_back(kEllipsis);
  return clean;
}

}  // namespace webview2
