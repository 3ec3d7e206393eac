#include "shell/policy/url.h"

#include "shell/policy/unicode_lower.h"
#include "webview2/base/ascii.h"

namespace tarnwick {
namespace {

bool isAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hasControlCharacter(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

// Every "%" starts an escape of two hexadecimal digits.
bool escapesWellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text.size() - i < 3) return false;
    if (hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

// The scheme is the text before the first ":" when it starts with a letter and
// holds only letters, digits, "+", "-" and "."; otherwise there is none.
bool isScheme(std::string_view candidate) {
  if (candidate.empty() || !isAsciiAlpha(candidate.front())) return false;
  for (char c : candidate) {
    if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// ASCII characters a host may hold as written: RFC 3986's unreserved and
// sub-delims, ":" for IP literals, and "%" to start an escape. Bytes from 0x80
// up are the UTF-8 of international names and are checked as UTF-8 later.
bool hostMayHold(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80) return true;
  if (isAsciiAlpha(c) || isAsciiDigit(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '%': return true;
    default: return false;
  }
}

// Decodes the host's escapes. Only escapes of non-ASCII bytes and "%25" are
// taken: an escaped ASCII letter or dot would let a name be spelled in a way
// no browser shows.
UrlError decodeHost(std::string_view raw, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (!hostMayHold(c)) return UrlError::BadHostCharacter;
    if (c != '%') {
      out += c;
      continue;
    }
    if (raw.size() - i < 3) return UrlError::BadHostEscape;
    const int hi = hexValue(raw[i + 1]);
    const int lo = hexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return UrlError::BadHostEscape;
    const int value = hi * 16 + lo;
    if (value < 0x80 && value != 0x25) return UrlError::BadHostEscape;
    out += static_cast<char>(value);
    i += 2;
  }
  if (!isWellFormedUtf8(out)) return UrlError::BadHostUtf8;
  return UrlError::None;
}

// The URL standard's IPv6 address: eight pieces of one to four hexadecimal
// digits, a run of them left out once as "::", the last two written as a
// dotted IPv4 address if need be (four decimal parts up to 255, without
// leading zeros).
bool isIpv6Address(std::string_view text) {
  constexpr int kPieces = 8;
  std::size_t at = 0;
  int piece = 0;
  bool compressed = false;
  const auto here = [&] { return at < text.size() ? text[at] : '\0'; };
  if (here() == ':') {
    if (text.substr(at, 2) != "::") return false;
    at += 2;
    piece = 1;
    compressed = true;
  }
  while (at < text.size()) {
    if (piece == kPieces) return false;
    if (here() == ':') {
      if (compressed) return false;
      ++at;
      ++piece;
      compressed = true;
      continue;
    }
    std::size_t digits = 0;
    while (digits < 4 && hexValue(here()) >= 0) {
      ++at;
      ++digits;
    }
    if (here() == '.') {
      // The dotted form starts over at this piece's first digit and takes
      // the last two pieces.
      if (digits == 0 || piece > kPieces - 2) return false;
      at -= digits;
      for (int part = 0; part < 4; ++part) {
        if (part > 0) {
          if (here() != '.') return false;
          ++at;
        }
        if (!isAsciiDigit(here())) return false;
        int value = 0;
        std::size_t length = 0;
        while (isAsciiDigit(here())) {
          if (length > 0 && value == 0) return false;
          value = value * 10 + (here() - '0');
          if (value > 255) return false;
          ++at;
          ++length;
        }
      }
      return at == text.size() && (compressed || piece + 2 == kPieces);
    }
    if (here() == ':') {
      ++at;
      if (at == text.size()) return false;
    } else if (at < text.size()) {
      return false;
    }
    ++piece;
  }
  return compressed || piece == kPieces;
}

// Splits the authority into user information, host and port.
UrlError parseAuthority(std::string_view authority, Url& url) {
  std::string_view hostPort = authority;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    url.hasUserInfo = true;
    url.userInfo = std::string(authority.substr(0, at));
    hostPort = authority.substr(at + 1);
  }
  std::string_view host = hostPort;
  if (const auto colon = hostPort.rfind(':'); colon != std::string_view::npos) {
    const std::string_view after = hostPort.substr(colon + 1);
    bool digits = true;
    for (char c : after) digits = digits && isAsciiDigit(c);
    // Other text after the last ":" is no port: the whole stays the host, which
    // then matches no allowed host.
    if (digits) {
      url.port = std::string(after);
      host = hostPort.substr(0, colon);
    }
  }
  // Brackets hold an IPv6 address and nothing else, as the URL standard has
  // it: not a name (no browser opens "https://[app.example]/", so the rule
  // must not either), no zone, no escapes, no future form. The host is then
  // the address as written.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!isIpv6Address(host)) return UrlError::BadIpLiteral;
    url.host = std::string(host);
    return UrlError::None;
  }
  return decodeHost(host, url.host);
}

}  // namespace

UrlParse parseUrl(std::string_view text) {
  UrlParse result;
  if (hasControlCharacter(text)) {
    result.error = UrlError::ControlCharacter;
    return result;
  }
  std::string_view rest = text;
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    if (!escapesWellFormed(rest.substr(hash + 1))) {
      result.error = UrlError::BadPercentEscape;
      return result;
    }
    rest = rest.substr(0, hash);
  }
  // Escapes in the query are not examined.
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    rest = rest.substr(0, question);
  }
  if (const auto colon = rest.find(':'); colon != std::string_view::npos && isScheme(rest.substr(0, colon))) {
    result.url.scheme = webview2::AsciiLowered(rest.substr(0, colon));
    rest = rest.substr(colon + 1);
  }
  if (rest.starts_with("//")) {
    result.url.hasAuthority = true;
    rest = rest.substr(2);
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (const UrlError error = parseAuthority(authority, result.url); error != UrlError::None) {
      result.error = error;
      return result;
    }
  }
  if (!escapesWellFormed(rest)) {
    result.error = UrlError::BadPercentEscape;
    return result;
  }
  result.url.path = std::string(rest);
  return result;
}

std::string_view describe(UrlError error) noexcept {
  switch (error) {
    case UrlError::None: return "no error";
    case UrlError::ControlCharacter: return "control character in the URL";
    case UrlError::BadPercentEscape: return "malformed percent-escape in the path or fragment";
    case UrlError::BadHostEscape:
      return "percent-escape in the host that is malformed or of an ASCII byte other than %";
    case UrlError::BadHostCharacter: return "character that a host may not hold";
    case UrlError::BadHostUtf8: return "host that is not well-formed UTF-8";
    case UrlError::BadIpLiteral: return "host in brackets that is not an IPv6 address";
  }
  return "unknown URL error";
}

}  // namespace tarnwick
