#include "shell/log_sanitise.h"

#include <array>
#include <cstddef>

namespace tarnwick {
namespace {

bool IsSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSchemeChar(char c) {
  return IsSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where an address ends inside a line: at a space, a control character or a
// character that quotes or brackets it in a message.
bool EndsAddress(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Schemes whose whole remainder is page content rather than a place.
bool IsOpaqueContentScheme(std::string_view scheme) {
  constexpr std::array<std::string_view, 4> kSchemes{"javascript", "data", "blob", "vbscript"};
  for (std::string_view known : kSchemes) {
    if (EqualsNoCase(scheme, known)) return true;
  }
  return false;
}

// Schemes written without "//" that still carry a query (mailto:a@b?body=...).
bool IsQueryBearingScheme(std::string_view scheme) {
  constexpr std::array<std::string_view, 5> kSchemes{"mailto", "about", "tel", "sms", "urn"};
  for (std::string_view known : kSchemes) {
    if (EqualsNoCase(scheme, known)) return true;
  }
  return false;
}

void AppendEscaped(std::string& out, char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7f) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(kDigits[u >> 4]);
    out.push_back(kDigits[u & 0xF]);
  } else {
    out.push_back(c);
  }
}

}  // namespace

std::string SanitiseLogLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    // A scheme starts a word: not in the middle of another name.
    const bool word_start = i == 0 || !IsSchemeChar(line[i - 1]);
    if (word_start && IsSchemeStart(line[i])) {
      std::size_t colon = i + 1;
      while (colon < line.size() && IsSchemeChar(line[colon])) ++colon;
      if (colon < line.size() && line[colon] == ':') {
        const std::string_view scheme = line.substr(i, colon - i);
        const bool hierarchical = line.substr(colon + 1, 2) == "//";
        std::size_t end = colon + 1;
        while (end < line.size() && !EndsAddress(line[end])) ++end;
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
            out.append(line.substr(i, authority - i));
            kept_from = at == std::string_view::npos ? authority : authority + at + 1;
          } else {
            out.append(line.substr(i, kept_from - i));
          }
          out.append(line.substr(kept_from, cut - kept_from));
          i = end;
          continue;
        }
      }
    }
    AppendEscaped(out, line[i]);
    ++i;
  }
  return out;
}

}  // namespace tarnwick
