#include "shell/updates/der_signature.h"

#include <cstddef>

namespace tarnwick {
namespace {

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::size_t kHalf = 32;

// Reads one INTEGER at `at` into `out` (right-aligned); moves `at` past it.
bool readInteger(std::span<const std::uint8_t> der, std::size_t& at, std::uint8_t* out) noexcept {
  if (der.size() - at < 2 || der[at] != kInteger) return false;
  const std::size_t length = der[at + 1];
  at += 2;
  // Short-form lengths only: a P-256 integer never needs the long form.
  if (length == 0 || length > kHalf + 1 || length > der.size() - at) return false;
  std::span<const std::uint8_t> value = der.subspan(at, length);
  at += length;
  if (value[0] & 0x80) return false;  // negative
  if (value[0] == 0x00) {
    // A leading zero only to keep a high bit from reading as a sign.
    if (value.size() == 1 || (value[1] & 0x80) == 0) return false;
    value = value.subspan(1);
  }
  if (value.size() > kHalf) return false;
  bool nonzero = false;
  for (const std::uint8_t byte : value) nonzero = nonzero || byte != 0;
  if (!nonzero) return false;
  for (std::size_t i = 0; i < value.size(); ++i) out[kHalf - value.size() + i] = value[i];
  return true;
}

}  // namespace

std::optional<P256Signature> p256SignatureFromDer(std::span<const std::uint8_t> der) noexcept {
  if (der.size() < 2 || der[0] != kSequence) return std::nullopt;
  const std::size_t length = der[1];
  if (length >= 0x80 || length != der.size() - 2) return std::nullopt;
  P256Signature signature{};
  std::size_t at = 2;
  if (!readInteger(der, at, signature.data())) return std::nullopt;
  if (!readInteger(der, at, signature.data() + kHalf)) return std::nullopt;
  if (at != der.size()) return std::nullopt;
  return signature;
}

}  // namespace tarnwick
