#include "shell/updates/update_trust_windows.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "shell/updates/signer_pin.h"
#include "shell/updates/update_system_windows.h"
#include "webview2/base/log.h"
#include "webview2/base/scope_exit.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

using webview2::Error;

std::string subjectOf(PCCERT_CONTEXT certificate) {
  const DWORD flags = CERT_X500_NAME_STR;
  const DWORD length =
      systemCalls().CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, flags, nullptr, 0);
  if (length <= 1) return {};
  std::wstring text(length, L'\0');
  systemCalls().CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, flags, text.data(), length);
  return webview2::w32::Utf16PtrToString(text.c_str());
}

std::string thumbprintOf(PCCERT_CONTEXT certificate) {
  BYTE hash[20];
  DWORD size = sizeof(hash);
  if (!systemCalls().CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size) || size != 20)
    return {};
  std::string hex;
  for (const BYTE b : hash) hex += webview2::log::Hex8(b).substr(6);
  return hex;
}

Error check(const std::wstring& path, std::string_view pin) {
  if (updateSystemCalls() == nullptr) return Error("Windows' signature checks are not available");
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  // Revocation is not asked of the network here: a signer is pinned, and an
  // offline machine would otherwise never update.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = systemCalls().WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  tarnwick::ScopeExit close_state([&]() noexcept {
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    systemCalls().WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  });
  if (verdict != 0) {
    return Error::HResult(
        "its signature is not accepted by Windows (" + webview2::log::Hex8(static_cast<std::uint32_t>(verdict)) + ")",
        static_cast<std::uint32_t>(verdict));
  }
  CRYPT_PROVIDER_DATA* provider = systemCalls().WTHelperProvDataFromStateData(data.hWVTStateData);
  CRYPT_PROVIDER_SGNR* signer =
      provider ? systemCalls().WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (signer == nullptr || signer->pChainContext == nullptr) return Error("its signer could not be read");
  if (signer->pChainContext->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
    return Error("its signer's certificate chain is not trusted (" +
                 webview2::log::Hex8(signer->pChainContext->TrustStatus.dwErrorStatus) + ")");
  }
  CRYPT_PROVIDER_CERT* leaf = systemCalls().WTHelperGetProvCertFromChain(signer, 0);
  if (leaf == nullptr || leaf->pCert == nullptr) return Error("its signer could not be read");
  if (!signerMatches(pin, subjectOf(leaf->pCert), thumbprintOf(leaf->pCert))) {
    return Error("it is signed by \"" + subjectOf(leaf->pCert) + "\", not by the release's signer");
  }
  return {};
}

}  // namespace

webview2::Error checkInstallerSigner(const std::wstring& path, std::string_view pin) noexcept {
  try {
    return check(path, pin);
  } catch (...) {
    return Error("out of memory");
  }
}

}  // namespace tarnwick
