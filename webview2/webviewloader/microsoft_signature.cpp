#include "webview2/webviewloader/microsoft_signature.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <array>
#include <cstdint>

#include "webview2/webviewloader/authenticode_signer.h"

namespace webview2::webviewloader {
namespace {

// SHA-256 of the subject public key (the RSAPublicKey inside the
// certificate's SubjectPublicKeyInfo) of Microsoft's code-signing roots:
// Microsoft Root Certificate Authority 2011 (thumbprint
// 8f43288ad272f3103b6fb1428485ea3014c0bcfe), which Microsoft's WebView2
// loaders chain to through Microsoft Code Signing PCA 2011 and PCA 2024, and
// Microsoft Root Certificate Authority 2010 (thumbprint
// 3b1efd3a66ea28b16697394703a72ca340a05bd5), the root of PCA 2010.
using KeyDigest = std::array<std::uint8_t, 32>;
constexpr KeyDigest kMicrosoftRoots[] = {
    {0x4a, 0xbb, 0x05, 0x94, 0xd3, 0x03, 0xef, 0x70, 0x77, 0x13, 0x88, 0x34, 0xab, 0x31, 0x5e, 0x94,
     0x1e, 0x96, 0x30, 0x93, 0xe0, 0x5b, 0x4b, 0x14, 0xaf, 0x5d, 0xcb, 0x52, 0x77, 0x12, 0xc0, 0x0a},
    {0x12, 0xeb, 0x31, 0xfd, 0xc8, 0x92, 0x49, 0xa0, 0xeb, 0x67, 0xeb, 0x65, 0xc2, 0x97, 0x7d, 0xbe,
     0x2a, 0xd9, 0x6a, 0x90, 0x9c, 0xcb, 0xd1, 0x80, 0xf7, 0xe2, 0xe1, 0x6b, 0x27, 0x82, 0xca, 0xee},
};

constexpr wchar_t kMicrosoft[] = L"Microsoft Corporation";

// Whatever the time stamp makes of them is WinVerifyTrust's to judge: the
// chain handed back may have been built at the present time (Wine's is), when
// a signer's certificate has long expired though it was valid at signing.
constexpr DWORD kTimeStatus = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED;

bool IsMicrosoftRoot(PCCERT_CONTEXT root) noexcept {
  KeyDigest digest{};
  std::uint8_t(&bytes)[32] = *reinterpret_cast<std::uint8_t(*)[32]>(digest.data());
  if (!PublicKeySha256(root, bytes)) return false;
  for (const KeyDigest& known : kMicrosoftRoots) {
    if (digest == known) return true;
  }
  return false;
}

// What the signer's chain says, once Windows has judged the signature valid.
Error JudgeSigner(const SignerChain& signer, const void*) noexcept {
  try {
    if (Error untrusted = ChainTrusted(*signer.chain, kTimeStatus)) return untrusted;
  } catch (...) {
    return Error("out of memory");
  }
  if (!IsMicrosoftRoot(signer.root)) return Error("its signer's certificate chain does not lead to Microsoft's root");
  if (!SubjectAttributeIs(signer.leaf, szOID_ORGANIZATION_NAME, kMicrosoft) ||
      !SubjectAttributeIs(signer.leaf, szOID_COMMON_NAME, kMicrosoft)) {
    return Error("its signer is not Microsoft Corporation");
  }
  return Error();
}

}  // namespace

Error SignedByMicrosoft(HANDLE file, const wchar_t* path) noexcept {
  // At start-up nothing waits on the network: what the signature needs is in the file.
  return JudgeAuthenticode(path, file, WTD_CACHE_ONLY_URL_RETRIEVAL, JudgeSigner, nullptr);
}

}  // namespace webview2::webviewloader
