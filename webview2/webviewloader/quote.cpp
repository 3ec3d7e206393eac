/*
 * Wraps text in double quotes, copying printable ASCII and decodable UTF-8 from U+00A0 up, and
 * escaping everything else.
 */
#include "webview2/webviewloader/quote.h"

#include <cstdint>

#include "webview2/base/utf8.h"

namespace webview2::webviewloader {

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<std::uint8_t>(text[i]);
    if (c >= 0x80) {
      // Decoding moves a copy of the index, so a failed decode leaves `i` in place. The switch
      // then escapes that single byte, 0xFF as \xff, and decoding resumes at the next one.
      std::size_t next = i;
      const auto decoded = utf8::DecodeOne(text, next);
      // C1 controls (U+0080..U+009F) are not printable: escaped byte by byte.
      if (decoded && *decoded >= 0xA0) {
        out.append(text.substr(i, next - i));
        i = next;
        continue;
      }
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace webview2::webviewloader
