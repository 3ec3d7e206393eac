#include "shell/reports/log_sanitise.h"

#include <array>
#include <cstddef>

#include "webview2/base/ascii.h"

namespace tarnwick {
namespace {

bool IsSchemeStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeChar(char c) {
  return IsSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where an address ends inside a line: at a space or a control character,
// which no address carries raw. A quote, backtick or bracket does not end it:
// a query holds backticks and apostrophes as they are, and whatever made the
// line may have left any of them in it.
bool EndsAddress(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7f;
}

// The character that closes an address a message put in quotes or brackets
// (`opener` just before its scheme), or 0.
char CloserOf(char opener) {
  switch (opener) {
    case '"':
    case '\'':
    case '`': return opener;
    case '<': return '>';
    default: return 0;
  }
}

// The end of the address whose scheme's colon is at `colon`, opened by
// `opener`: the first space or control character, or the first closer of an
// opener that stands just before one (or at the end of the line). Nothing
// between that closer and the space can be the address's own: an address
// never holds a raw space.
std::size_t AddressEnd(std::string_view line, std::size_t colon, char opener) {
  const char closer = CloserOf(opener);
  std::size_t end = colon + 1;
  for (; end < line.size() && !EndsAddress(line[end]); ++end) {
    if (line[end] == closer && closer != 0 && (end + 1 == line.size() || EndsAddress(line[end + 1]))) break;
  }
  return end;
}

// Schemes whose whole remainder is page content rather than a place.
bool IsOpaqueContentScheme(std::string_view scheme) {
  constexpr std::array<std::string_view, 4> kSchemes{"javascript", "data", "blob", "vbscript"};
  for (std::string_view known : kSchemes) {
    if (webview2::EqualsIgnoringAsciiCase(scheme, known)) return true;
  }
  return false;
}

// Schemes written without "//" that still carry a query (mailto:a@b?body=...).
bool IsQueryBearingScheme(std::string_view scheme) {
  constexpr std::array<std::string_view, 5> kSchemes{"mailto", "about", "tel", "sms", "urn"};
  for (std::string_view known : kSchemes) {
    if (webview2::EqualsIgnoringAsciiCase(scheme, known)) return true;
  }
  return false;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// The length of the UTF-8 sequence at the start of `text` that a reader's
// display would act on rather than show: a C1 control, a line or paragraph
// separator, or a bidirectional control (which can make the rest of a line
// read backwards). 0 when it starts with anything else.
std::size_t InvisibleControlLength(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  if (text.size() >= 2 && byte(0) == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f) return 2;  // U+0080-009F
  if (text.size() < 3 || byte(0) != 0xe2) return 0;
  if (byte(1) == 0x80) {
    const unsigned char last = byte(2);
    if (last == 0x8e || last == 0x8f) return 3;  // U+200E-200F
    if (last == 0xa8 || last == 0xa9) return 3;  // U+2028-2029
    if (last >= 0xaa && last <= 0xae) return 3;  // U+202A-202E
  }
  if (byte(1) == 0x81 && byte(2) >= 0xa6 && byte(2) <= 0xa9) return 3;  // U+2066-2069
  return 0;
}

// The code point of a sequence InvisibleControlLength accepted.
unsigned CodePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(sequence[k])); };
  if (sequence.size() == 2) return ((byte(0) & 0x1f) << 6) | (byte(1) & 0x3f);
  return ((byte(0) & 0x0f) << 12) | ((byte(1) & 0x3f) << 6) | (byte(2) & 0x3f);
}

// Appends `text` with everything a reader would not see as itself escaped:
// C0 controls and DEL as \xNN, the invisible controls above as \uNNNN, and
// the backslash doubled, so no escape in the log can have come from the text.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out.push_back(kHexDigits[u >> 4]);
      out.push_back(kHexDigits[u & 0xF]);
      ++i;
    } else if (u == '\\') {
      out += "\\\\";
      ++i;
    } else if (const std::size_t length = InvisibleControlLength(text.substr(i)); length != 0) {
      const unsigned code = CodePoint(text.substr(i, length));
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(code >> shift) & 0xF]);
      i += length;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
}

}  // namespace

std::string SanitiseLogLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    // A scheme starts after anything but a letter: a letter before it makes
    // it part of a longer word, which was already tried as a scheme of its
    // own; a digit, '.', '+' or '-' before it is glue ("3.https://...") that
    // must not hide an address.
    const bool word_start = i == 0 || !IsSchemeStart(line[i - 1]);
    if (word_start && IsSchemeStart(line[i])) {
      std::size_t colon = i + 1;
      while (colon < line.size() && IsSchemeChar(line[colon])) ++colon;
      if (colon < line.size() && line[colon] == ':') {
        const std::string_view scheme = line.substr(i, colon - i);
        const bool hierarchical = line.substr(colon + 1, 2) == "//";
        const std::size_t end = AddressEnd(line, colon, i == 0 ? '\0' : line[i - 1]);
        if (IsOpaqueContentScheme(scheme)) {
          // Script and markup hold spaces, quotes and brackets, so no
          // character reliably ends them: the rest of the line goes.
          out.append(line.substr(i, colon + 1 - i));
          break;
        }
        if (hierarchical || IsQueryBearingScheme(scheme)) {
          std::size_t cut = colon + 1;
          while (cut < end && line[cut] != '?' && line[cut] != '#') ++cut;
          std::size_t kept_from = colon + 1;
          if (hierarchical) {
            // A user name and password before the host go too.
            const std::size_t authority = colon + 3;
            std::size_t authority_end = authority;
            while (authority_end < cut && line[authority_end] != '/') ++authority_end;
            const std::size_t at = line.substr(authority, authority_end - authority).rfind('@');
            AppendEscaped(out, line.substr(i, authority - i));
            kept_from = at == std::string_view::npos ? authority : authority + at + 1;
          } else {
            AppendEscaped(out, line.substr(i, kept_from - i));
          }
          AppendEscaped(out, line.substr(kept_from, cut - kept_from));
          i = end;
          continue;
        }
      }
    }
    // Non-ASCII bytes go together: the escaping reads whole UTF-8 sequences.
    std::size_t next = i + 1;
    if (static_cast<unsigned char>(line[i]) >= 0x80) {
      while (next < line.size() && static_cast<unsigned char>(line[next]) >= 0x80) ++next;
    }
    AppendEscaped(out, line.substr(i, next - i));
    i = next;
  }
  return out;
}

}  // namespace tarnwick
