#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tarnwick {

// An ECDSA P-256 signature as Windows' CNG takes it: r and s, 32 big-endian
// bytes each.
using P256Signature = std::array<std::uint8_t, 64>;

// The signature that `openssl dgst -sha256 -sign` writes (DER, an
// ECDSA-Sig-Value: a SEQUENCE of two INTEGERs), read strictly: definite
// minimal lengths, minimal positive non-zero integers of at most 32 bytes,
// nothing before or after. Anything else is no signature, so one signature
// has exactly one accepted encoding.
std::optional<P256Signature> p256SignatureFromDer(std::span<const std::uint8_t> der) noexcept;

}  // namespace tarnwick
