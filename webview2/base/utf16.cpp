/*
 * Converts between UTF-16 and UTF-8, one code point at a time, with the utf8 unit doing the byte
 * work. Bad input becomes U+FFFD in both directions; a NUL character is what makes StringToUtf16
 * fail.
 */
#include "webview2/base/utf16.h"

#include "webview2/base/utf8.h"

namespace webview2::w32 {
namespace {

bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::string Utf16ToString(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
      utf8::Append(out, cp);
      ++i;
    } else if (IsHigh(u) || IsLow(u)) {
      utf8::Append(out, utf8::kReplacement);
    } else {
      utf8::Append(out, u);
    }
  }
  return out;
}

std::string Utf16PtrToString(const char16_t* units, std::size_t max_units) {
  if (units == nullptr) return {};
  // The count is tested before the unit is read, so units[max_units] is never touched.
  std::size_t n = 0;
  while (n < max_units && units[n] != 0) ++n;
  return Utf16ToString(std::u16string_view(units, n));
}

std::string Utf16PtrToString(const char16_t* units) {
  return Utf16PtrToString(units, kMaxUtf16Units);
}

std::optional<std::u16string> StringToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = utf8::DecodeOneOrReplacement(text, i);
    if (cp == 0) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // The reverse split: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower bits
      // 0x200 give DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace webview2::w32
