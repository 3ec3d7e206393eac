#include "webview2/webviewloader/microsoft_signature.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "webview2/base/win32.h"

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

std::string Hex8(std::uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

struct Trust {
  decltype(&::WinVerifyTrust) verify;
  decltype(&::WTHelperProvDataFromStateData) provider_data;
  decltype(&::WTHelperGetProvSignerFromChain) signer;
  decltype(&::CertGetNameStringW) name;
  decltype(&::CryptHashCertificate2) hash;
  bool complete() const noexcept { return verify && provider_data && signer && name && hash; }
};

// From the system folder, on the first judgement: a program with nothing
// beside it never loads them.
const Trust& TrustProcedures() noexcept {
  static const Trust procedures{
      w32::LateProc<decltype(&::WinVerifyTrust)>(L"wintrust.dll", "WinVerifyTrust"),
      w32::LateProc<decltype(&::WTHelperProvDataFromStateData)>(L"wintrust.dll", "WTHelperProvDataFromStateData"),
      w32::LateProc<decltype(&::WTHelperGetProvSignerFromChain)>(L"wintrust.dll", "WTHelperGetProvSignerFromChain"),
      w32::LateProc<decltype(&::CertGetNameStringW)>(L"crypt32.dll", "CertGetNameStringW"),
      w32::LateProc<decltype(&::CryptHashCertificate2)>(L"crypt32.dll", "CryptHashCertificate2"),
  };
  return procedures;
}

bool IsMicrosoftRoot(const Trust& trust, PCCERT_CONTEXT root) noexcept {
  const CRYPT_BIT_BLOB& key = root->pCertInfo->SubjectPublicKeyInfo.PublicKey;
  KeyDigest digest{};
  DWORD size = static_cast<DWORD>(digest.size());
  if (!trust.hash(L"SHA256", 0, nullptr, key.pbData, key.cbData, digest.data(), &size) || size != digest.size()) {
    return false;
  }
  for (const KeyDigest& known : kMicrosoftRoots) {
    if (digest == known) return true;
  }
  return false;
}

bool NamedMicrosoft(const Trust& trust, PCCERT_CONTEXT leaf, const char* attribute) noexcept {
  wchar_t value[64] = {};
  const DWORD length = trust.name(leaf, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(attribute), value, 64);
  return length > 1 && std::wcscmp(value, kMicrosoft) == 0;
}

// What the signer's chain says, once Windows has judged the signature valid.
Error JudgeSigner(const Trust& trust, HANDLE state) noexcept {
  CRYPT_PROVIDER_DATA* provider = trust.provider_data(state);
  CRYPT_PROVIDER_SGNR* signer = provider ? trust.signer(provider, 0, FALSE, 0) : nullptr;
  if (signer == nullptr || signer->pChainContext == nullptr || signer->pChainContext->cChain == 0) {
    return Error("its signer's certificate chain cannot be read");
  }
  const CERT_CHAIN_CONTEXT& chain = *signer->pChainContext;
  if ((chain.TrustStatus.dwErrorStatus & ~kTimeStatus) != 0) {
    return Error("its signer's certificate chain is not trusted (status " + Hex8(chain.TrustStatus.dwErrorStatus) +
                 ")");
  }
  const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
  if (simple.cElement == 0) return Error("its signer's certificate chain is empty");
  PCCERT_CONTEXT leaf = simple.rgpElement[0]->pCertContext;
  PCCERT_CONTEXT root = simple.rgpElement[simple.cElement - 1]->pCertContext;
  if (!IsMicrosoftRoot(trust, root)) return Error("its signer's certificate chain does not lead to Microsoft's root");
  if (!NamedMicrosoft(trust, leaf, szOID_ORGANIZATION_NAME) || !NamedMicrosoft(trust, leaf, szOID_COMMON_NAME)) {
    return Error("its signer is not Microsoft Corporation");
  }
  return Error();
}

}  // namespace

Error SignedByMicrosoft(HANDLE file, const wchar_t* path) noexcept {
  const Trust& trust = TrustProcedures();
  if (!trust.complete()) return Error("the system cannot check signatures (wintrust.dll, crypt32.dll)");
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = path;
  file_info.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // At start-up nothing waits on the network: revocation lists are not
  // fetched, and what the signature needs is in the file.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  Error result;
  if (verdict == TRUST_E_NOSIGNATURE || verdict == TRUST_E_SUBJECT_FORM_UNKNOWN) {
    result = Error::HResult("it carries no Authenticode signature", static_cast<std::uint32_t>(verdict));
  } else if (verdict != ERROR_SUCCESS) {
    result = Error::HResult("Windows judges its signature invalid (" + Hex8(static_cast<std::uint32_t>(verdict)) + ")",
                            static_cast<std::uint32_t>(verdict));
  } else {
    result = JudgeSigner(trust, data.hWVTStateData);
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

}  // namespace webview2::webviewloader
