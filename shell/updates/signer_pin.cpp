/*
 * Decides whether a certificate fits the pin, which is read as a thumbprint if it has that form
 * and otherwise as an exact subject.
 */
#include "shell/updates/signer_pin.h"

#include <string>

namespace tarnwick {
namespace {

// The pin's hexadecimal digits in lower case when it reads as a thumbprint.
std::string thumbprintOf(std::string_view pin) {
  std::string digits;
  for (const char c : pin) {
    if (c == ' ' || c == ':') continue;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // One other character, such as the "N" of "CN=", makes the whole pin a subject.
    if (!hex) return {};
    digits.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return digits.size() == 40 ? digits : std::string();
}

}  // namespace

bool signerMatches(std::string_view pin, std::string_view subject, std::string_view sha1_thumbprint_hex) {
  if (pin.empty()) return true;
  const std::string thumbprint = thumbprintOf(pin);
  // A malformed certificate thumbprint normalises to empty, which cannot equal 40 digits.
  if (!thumbprint.empty()) return thumbprint == thumbprintOf(sha1_thumbprint_hex);
  return !subject.empty() && pin == subject;
}

}  // namespace tarnwick
