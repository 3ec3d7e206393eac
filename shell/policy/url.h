#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The parts of a URL (RFC 3986 generic syntax) that the navigation policy
// decides on. Query and fragment are checked while parsing but not kept.
struct Url {
  std::string scheme;         // lower-cased; empty when the text has no scheme
  bool hasAuthority = false;  // the text after the scheme's colon began with "//"
  bool hasUserInfo = false;   // the authority holds an "@", even with nothing before it
  std::string userInfo;       // the authority's text before its last "@", as written
  std::string host;           // percent-decoded, not lower-cased; an IPv6 address without its brackets
  std::string port;           // decimal digits, possibly none
  std::string path;           // as written, escapes kept: up to the query or fragment
};

enum class UrlError {
  None,
  ControlCharacter,  // a byte below 0x20, or 0x7F, anywhere in the text
  BadPercentEscape,  // a "%" in the path or fragment without two hex digits after it
  BadHostEscape,     // a host escape that is malformed, or of an ASCII byte other than "%"
  BadHostCharacter,  // a character a host name may not hold
  BadHostUtf8,       // the decoded host is not well-formed UTF-8
  BadIpLiteral,      // a host in brackets that is not an IPv6 address
};

struct UrlParse {
  Url url;
  UrlError error = UrlError::None;
  explicit operator bool() const noexcept { return error == UrlError::None; }
};

// Parses `text`. A failed parse leaves `url` holding what was read before the
// failure; only a parse whose error is None may be trusted.
UrlParse parseUrl(std::string_view text);

// A short English description of `error`, for tests and tools.
std::string_view describe(UrlError error) noexcept;

}  // namespace tarnwick
