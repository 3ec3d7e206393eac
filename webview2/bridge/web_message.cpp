#include "webview2/bridge/web_message.h"

#include "webview2/base/utf8.h"
#include "webview2/bridge/msgcb.h"

namespace webview2 {
namespace {

bool isHigh(char32_t u) noexcept {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char32_t u) noexcept {
  return u >= 0xDC00 && u <= 0xDFFF;
}

int hexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The unit of the "\uXXXX" escape at json[i] (its backslash), or -1.
long escapedUnit(const char16_t* json, std::size_t i) noexcept {
  if (json[i] != u'\\' || json[i + 1] != u'u') return -1;
  long unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hexValue(json[k]);  // a NUL ends the text and is no digit
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

}  // namespace

WebMessageText readWebMessageJson(const char16_t* json, std::size_t limit) {
  WebMessageText out;
  if (json == nullptr || json[0] != u'"') return out;
  // Room for the text as long as the JSON form is, within the limit.
  std::size_t units = 0;
  while (units <= limit && json[units] != 0) ++units;
  std::string text;
  text.reserve(units);
  for (std::size_t i = 1;;) {
    const char16_t u = json[i];
    char32_t code = 0;
    if (u == 0) return out;  // no closing quote: not JSON text
    if (u == u'"') break;
    if (u == u'\\') {
      const char16_t e = json[i + 1];
      i += 2;
      switch (e) {
        case u'"': code = '"'; break;
        case u'\\': code = '\\'; break;
        case u'/': code = '/'; break;
        case u'b': code = '\b'; break;
        case u'f': code = '\f'; break;
        case u'n': code = '\n'; break;
        case u'r': code = '\r'; break;
        case u't': code = '\t'; break;
        case u'u': {
          const long unit = escapedUnit(json, i - 2);
          if (unit < 0) return out;
          i += 4;
          code = static_cast<char32_t>(unit);
          if (isHigh(code)) {
            const long low = escapedUnit(json, i);
            if (low >= 0 && isLow(static_cast<char32_t>(low))) {
              code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
              i += 6;
            } else {
              code = utf8::kReplacement;
            }
          } else if (isLow(code)) {
            code = utf8::kReplacement;
          }
          break;
        }
        default: return out;  // not JSON text
      }
    } else {
      ++i;
      code = u;
      if (isHigh(code) && isLow(json[i])) {
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(json[i]) - 0xDC00);
        ++i;
      } else if (isHigh(code) || isLow(code)) {
        code = utf8::kReplacement;
      }
    }
    utf8::Append(text, code);
    if (text.size() > limit) {
      out.cut = true;
      break;
    }
  }
  out.text = std::move(text);
  out.isString = true;
  return out;
}

char16_t* dropPageToken(char16_t* json) noexcept {
  if (json == nullptr || json[0] != u'"') return json;
  char token[kPageTokenLength];
  for (std::size_t i = 0; i < kPageTokenLength; ++i) {
    const char16_t u = json[i + 1];
    if (u == 0 || u > 0x7F) return json;
    token[i] = static_cast<char>(u);
  }
  if (!hasPageToken(std::string_view(token, kPageTokenLength))) return json;
  json[kPageTokenLength] = u'"';
  return json + kPageTokenLength;
}

}  // namespace webview2
