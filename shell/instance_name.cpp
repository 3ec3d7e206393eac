/*
 * Turns a profile path into a fixed-length object name by hashing its bytes, lower-cased where
 * possible.
 */
#include "shell/instance_name.h"

#include <cstdint>
#include <optional>

#include "shell/unicode_lower.h"

namespace tarnwick {

std::string instanceObjectName(std::string_view profile_path) {
  const std::optional<std::string> lowered = lowercaseUtf8(profile_path);
  const std::string_view hashed = lowered ? std::string_view(*lowered) : profile_path;
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : hashed) {
    // Without the cast, a non-ASCII byte in a signed char would sign-extend and flip the hash's
    // upper 56 bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "Tarnwick-Instance-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  return name;
}

}  // namespace tarnwick
