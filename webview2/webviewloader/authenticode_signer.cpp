/*
 * Checks a file's Authenticode signature with Windows and lets a caller's callback decide whether
 * the signer is acceptable. JudgeAuthenticode verifies the file, hands the signer's chain to the
 * callback through ReadSigner while the verification state is still open, then closes that state.
 * The remaining functions are building blocks for such a callback: they test the chain's status or
 * read a certificate's subject, thumbprint and key. All system procedures come from one table that
 * is filled once and shared.
 */
#include "webview2/webviewloader/authenticode_signer.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include <cstdio>
#include <cwchar>

#include "webview2/base/win32.h"

namespace webview2::webviewloader {
namespace {

// The types are taken from the SDK declarations without calling them, so the pointers keep the
// exact signatures. A null member means the procedure was not found, and one missing member makes
// the whole table unusable.
struct Trust {
  decltype(&::WinVerifyTrust) verify;
  decltype(&::WTHelperProvDataFromStateData) provider_data;
  decltype(&::WTHelperGetProvSignerFromChain) signer;
  decltype(&::CertGetNameStringW) name;
  decltype(&::CertNameToStrW) name_text;
  decltype(&::CertGetCertificateContextProperty) property;
  decltype(&::CryptHashCertificate2) hash;
  bool complete() const noexcept { return verify && provider_data && signer && name && name_text && property && hash; }
};

// From the system folder, on the first judgement: a program that never
// checks a signature never loads them.
const Trust& Procedures() noexcept {
  // Initialised once, even with several threads arriving together; a procedure missing then stays
  // missing for the life of the process.
  static const Trust procedures{
      w32::LateProc<decltype(&::WinVerifyTrust)>(L"wintrust.dll", "WinVerifyTrust"),
      w32::LateProc<decltype(&::WTHelperProvDataFromStateData)>(L"wintrust.dll", "WTHelperProvDataFromStateData"),
      w32::LateProc<decltype(&::WTHelperGetProvSignerFromChain)>(L"wintrust.dll", "WTHelperGetProvSignerFromChain"),
      w32::LateProc<decltype(&::CertGetNameStringW)>(L"crypt32.dll", "CertGetNameStringW"),
      w32::LateProc<decltype(&::CertNameToStrW)>(L"crypt32.dll", "CertNameToStrW"),
      w32::LateProc<decltype(&::CertGetCertificateContextProperty)>(L"crypt32.dll",
                                                                    "CertGetCertificateContextProperty"),
      w32::LateProc<decltype(&::CryptHashCertificate2)>(L"crypt32.dll", "CryptHashCertificate2"),
  };
  return procedures;
}

std::string Hex8(std::uint32_t value) {
  // Room for "0x", eight digits and the terminator.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

Error ReadSigner(const Trust& trust, HANDLE state, SignerJudgement judge, const void* context) noexcept {
  CRYPT_PROVIDER_DATA* provider = trust.provider_data(state);
  // Index 0 with FALSE selects the first primary signer, not a countersigner such as a timestamp.
  CRYPT_PROVIDER_SGNR* signer = provider ? trust.signer(provider, 0, FALSE, 0) : nullptr;
  if (signer == nullptr || signer->pChainContext == nullptr || signer->pChainContext->cChain == 0) {
    return Error("its signer's certificate chain cannot be read");
  }
  const CERT_SIMPLE_CHAIN& simple = *signer->pChainContext->rgpChain[0];
  if (simple.cElement == 0) return Error("its signer's certificate chain is empty");
  // In a simple chain the first element is the signer's own certificate and the last is the
  // furthest issuer found, normally the root. With one element both are the same certificate.
  // These pointers belong to the verification state, so the callback must not keep them after it
  // returns.
  return judge(
      {signer->pChainContext, simple.rgpElement[0]->pCertContext, simple.rgpElement[simple.cElement - 1]->pCertContext},
      context);
}

}  // namespace

Error JudgeAuthenticode(const wchar_t* path, HANDLE file, DWORD provider_flags, SignerJudgement judge,
                        const void* context) noexcept {
  const Trust& trust = Procedures();
  // The certificate helpers below call through the table without this check, so they rely on being
  // used where it has already passed, as inside the callback.
  if (!trust.complete()) return Error("the system cannot check signatures (wintrust.dll, crypt32.dll)");
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = path;
  file_info.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Revocation lists are not fetched: nothing waits on the network, and an
  // offline machine is not refused what it may run.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = provider_flags;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // INVALID_HANDLE_VALUE in place of a window tells Windows that no user is there to interact
  // with.
  const LONG verdict = trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  Error result;
  // Both verdicts mean that no signature was found to judge, so they get a different message from
  // a signature that is present but fails.
  if (verdict == TRUST_E_NOSIGNATURE || verdict == TRUST_E_SUBJECT_FORM_UNKNOWN) {
    result = Error::HResult("it carries no Authenticode signature", static_cast<std::uint32_t>(verdict));
  } else if (verdict != ERROR_SUCCESS) {
    result = Error::HResult("Windows judges its signature invalid (" + Hex8(static_cast<std::uint32_t>(verdict)) + ")",
                            static_cast<std::uint32_t>(verdict));
  } else {
    result = ReadSigner(trust, data.hWVTStateData, judge, context);
  }
  // The state from the first call must be released whatever the verdict, and only after ReadSigner
  // has finished with it. The result of this second call does not affect the answer.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

Error ChainTrusted(const CERT_CHAIN_CONTEXT& chain, DWORD tolerated) {
  // Only the bits outside the tolerated mask count: status 0x21 with 0x20 tolerated leaves 0x1 and
  // is refused. The message reports the full status, tolerated bits included.
  if ((chain.TrustStatus.dwErrorStatus & ~tolerated) == 0) return Error();
  return Error("its signer's certificate chain is not trusted (status " + Hex8(chain.TrustStatus.dwErrorStatus) + ")");
}

std::string SubjectOf(PCCERT_CONTEXT certificate) {
  const Trust& trust = Procedures();
  CERT_NAME_BLOB* subject = &certificate->pCertInfo->Subject;
  // The first call only measures. The length includes the terminator, so 1 means an empty name.
  const DWORD length = trust.name_text(X509_ASN_ENCODING, subject, CERT_X500_NAME_STR, nullptr, 0);
  if (length <= 1) return {};
  std::wstring text(length, L'\0');
  trust.name_text(X509_ASN_ENCODING, subject, CERT_X500_NAME_STR, text.data(), length);
  return w32::Utf16PtrToString(text.c_str());
}

std::string ThumbprintOf(PCCERT_CONTEXT certificate) {
  BYTE hash[20];
  DWORD size = sizeof(hash);
  if (!Procedures().property(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size) || size != 20) return {};
  std::string hex;
  // Each byte becomes eight digits after "0x", and the last two are kept: 0xab gives "0x000000ab",
  // then "ab". The result is 40 lowercase digits without separators.
  for (const BYTE b : hash) hex += Hex8(b).substr(8);
  return hex;
}

bool SubjectAttributeIs(PCCERT_CONTEXT certificate, const char* attribute, const wchar_t* value) noexcept {
  wchar_t text[64] = {};
  const DWORD length = Procedures().name(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(attribute), text, 64);
  // A missing attribute returns length 1, so it does not match even an empty value. The comparison
  // is exact, including case.
  return length > 1 && std::wcscmp(text, value) == 0;
}

bool PublicKeySha256(PCCERT_CONTEXT certificate, std::uint8_t (&digest)[32]) noexcept {
  // Hashes the key bits alone, without the algorithm identifier around them, so the digest differs
  // from one taken over the whole SubjectPublicKeyInfo. It is meaningful only when the function
  // returns true.
  const CRYPT_BIT_BLOB& key = certificate->pCertInfo->SubjectPublicKeyInfo.PublicKey;
  DWORD size = sizeof digest;
  return Procedures().hash(L"SHA256", 0, nullptr, key.pbData, key.cbData, digest, &size) && size == sizeof digest;
}

}  // namespace webview2::webviewloader
