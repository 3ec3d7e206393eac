/*
 * Hashes bytes with SHA-256 and checks ECDSA P-256 signatures through the CNG functions in
 * systemCalls(). Sha256 goes from construction through any number of Add calls to one Finish; a
 * failed construction shows up as an error from those calls. verifyP256 hashes the message with
 * sha256Of, wraps the raw key in CNG's blob format, imports it and verifies the digest.
 * updateSystemCalls() is checked for null before systemCalls() is used, and the handles exist only
 * after that check.
 */
#include "shell/updates/update_crypto_windows.h"

#include "shell/updates/update_system_windows.h"

#include <cstring>
#include <memory>

namespace tarnwick {
namespace {

constexpr bool succeeded(NTSTATUS status) noexcept {
  return status >= 0;
}

struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE algorithm) const noexcept {
    systemCalls().BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};
struct KeyCloser {
  void operator()(BCRYPT_KEY_HANDLE key) const noexcept { systemCalls().BCryptDestroyKey(key); }
};

}  // namespace

Sha256::Sha256() noexcept {
  if (updateSystemCalls() == nullptr) return;
  // If this succeeds but creating the hash fails, algorithm_ stays open and the destructor closes
  // it.
  if (!succeeded(systemCalls().BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    algorithm_ = nullptr;
    return;
  }
  // Windows 7 and later keep the hash object's memory themselves when given none.
  if (!succeeded(systemCalls().BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
}

Sha256::~Sha256() {
  if (hash_ != nullptr) systemCalls().BCryptDestroyHash(hash_);
  if (algorithm_ != nullptr) systemCalls().BCryptCloseAlgorithmProvider(algorithm_, 0);
}

bool Sha256::Add(std::span<const std::uint8_t> bytes) noexcept {
  if (hash_ == nullptr) return false;
  // BCryptHashData takes a ULONG count: a span longer than that goes in parts.
  while (!bytes.empty()) {
    // Parts are at most 1 GiB: a span of 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    const ULONG part = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<ULONG>(bytes.size());
    if (!succeeded(systemCalls().BCryptHashData(hash_, const_cast<PUCHAR>(bytes.data()), part, 0))) return false;
    bytes = bytes.subspan(part);
  }
  return true;
}

webview2::Result<Sha256Digest> Sha256::Finish() noexcept {
  Sha256Digest digest{};
  if (hash_ == nullptr) return {digest, webview2::Error("SHA-256 is not available")};
  const NTSTATUS status = systemCalls().BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0);
  systemCalls().BCryptDestroyHash(hash_);
  // Cleared so that the destructor does not destroy the hash a second time, and so that a later
  // Add or Finish fails.
  hash_ = nullptr;
  if (!succeeded(status)) {
    return {digest, webview2::Error::HResult("SHA-256 failed", static_cast<std::uint32_t>(status))};
  }
  return {digest, {}};
}

webview2::Result<Sha256Digest> sha256Of(std::span<const std::uint8_t> bytes) noexcept {
  Sha256 hash;
  if (!hash.Add(bytes)) return {{}, webview2::Error("SHA-256 is not available")};
  return hash.Finish();
}

bool verifyP256(const P256PublicKey& key, std::span<const std::uint8_t> message,
                const P256Signature& signature) noexcept {
  if (updateSystemCalls() == nullptr) return false;
  const auto [digest, hash_error] = sha256Of(message);
  if (hash_error) return false;

  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!succeeded(systemCalls().BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
    return false;
  // Declared before the key's owner, so on return the key is destroyed first and its provider
  // closed after it.
  const std::unique_ptr<void, AlgorithmCloser> algorithm_owner(algorithm);

  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
  std::array<std::uint8_t, sizeof(BCRYPT_ECCKEY_BLOB) + 64> blob{};
  // 32 is the byte length of one coordinate. The 8-byte header and the 64 bytes of X and Y make a
  // blob of 72 bytes.
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof(header));
  std::memcpy(blob.data() + sizeof(header), key.data(), key.size());
  BCRYPT_KEY_HANDLE imported = nullptr;
  if (!succeeded(systemCalls().BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported, blob.data(),
                                                   static_cast<ULONG>(blob.size()), 0))) {
    return false;
  }
  const std::unique_ptr<void, KeyCloser> key_owner(imported);

  // Only a status of exactly 0 counts as a match; succeeded() would also let other non-negative
  // statuses through.
  return systemCalls().BCryptVerifySignature(imported, nullptr, const_cast<PUCHAR>(digest.data()),
                                             static_cast<ULONG>(digest.size()), const_cast<PUCHAR>(signature.data()),
                                             static_cast<ULONG>(signature.size()), 0) == 0;
}

}  // namespace tarnwick
