#pragma once

// The two pieces of Windows' CNG the updater stands on: SHA-256, and the
// ECDSA P-256 check of an update record's signature against the key built
// into the program.

#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <span>

#include "shell/updates/der_signature.h"
#include "webview2/base/error.h"

namespace tarnwick {

using Sha256Digest = std::array<std::uint8_t, 32>;
// An ECDSA P-256 public key: X then Y, 32 big-endian bytes each.
using P256PublicKey = std::array<std::uint8_t, 64>;

// SHA-256 over bytes given in pieces (a download as it arrives).
class Sha256 {
 public:
  Sha256() noexcept;
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Whether CNG gave a hash object; a hasher without one fails every step.
  explicit operator bool() const noexcept { return hash_ != nullptr; }
  bool Add(std::span<const std::uint8_t> bytes) noexcept;
  // The digest of everything added; the hasher is spent afterwards.
  webview2::Result<Sha256Digest> Finish() noexcept;

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

webview2::Result<Sha256Digest> sha256Of(std::span<const std::uint8_t> bytes) noexcept;

// Whether `signature` is `key`'s ECDSA P-256 signature over the SHA-256 of
// `message`. Any failure of CNG (no such key, no provider) is a refusal.
bool verifyP256(const P256PublicKey& key, std::span<const std::uint8_t> message,
                const P256Signature& signature) noexcept;

}  // namespace tarnwick
