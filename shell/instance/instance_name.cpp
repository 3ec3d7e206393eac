/*
 * Turns a profile path into a fixed-length object name by hashing its lower-cased bytes.
 */
#include "shell/instance/instance_name.h"

#include <cstdint>
#include <optional>

#include "shell/policy/unicode_lower.h"
#include "webview2/base/fnv1a.h"

namespace tarnwick {

std::string instanceObjectName(std::string_view profile_path) {
  const std::optional<std::string> lowered = lowercaseUtf8(profile_path);
  const std::string_view hashed = lowered ? std::string_view(*lowered) : profile_path;
  std::uint64_t hash = webview2::kFnv1aOffsetBasis;
  for (const char c : hashed) hash = webview2::Fnv1aStep(hash, static_cast<unsigned char>(c));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "Tarnwick-Instance-";
  // Shifts 60 down to 0 give the highest digit first and keep leading zeros: a hash of 0x1F
  // becomes fourteen zeros, then "1f".
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  return name;
}

}  // namespace tarnwick
