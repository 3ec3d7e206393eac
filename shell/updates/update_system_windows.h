#pragma once

// The system functions only the updater calls, found in the system folder
// when the updater first needs them rather than imported: nothing of WinHTTP
// or CNG is loaded while the program starts and shows its window, and a DLL
// beside the program never stands in for one. (WinTrust and the certificate
// store are the signature check's, webview2/webviewloader/authenticode_signer.h.)

#include <windows.h>

#include <bcrypt.h>
#include <winhttp.h>

namespace tarnwick {

struct UpdateSystemCalls {
  // bcrypt.dll
  decltype(&::BCryptOpenAlgorithmProvider) BCryptOpenAlgorithmProvider;
  decltype(&::BCryptCloseAlgorithmProvider) BCryptCloseAlgorithmProvider;
  decltype(&::BCryptCreateHash) BCryptCreateHash;
  decltype(&::BCryptHashData) BCryptHashData;
  decltype(&::BCryptFinishHash) BCryptFinishHash;
  decltype(&::BCryptDestroyHash) BCryptDestroyHash;
  decltype(&::BCryptImportKeyPair) BCryptImportKeyPair;
  decltype(&::BCryptDestroyKey) BCryptDestroyKey;
  decltype(&::BCryptVerifySignature) BCryptVerifySignature;
  decltype(&::BCryptGenRandom) BCryptGenRandom;
  // winhttp.dll
  decltype(&::WinHttpOpen) WinHttpOpen;
  decltype(&::WinHttpCloseHandle) WinHttpCloseHandle;
  decltype(&::WinHttpSetTimeouts) WinHttpSetTimeouts;
  decltype(&::WinHttpSetOption) WinHttpSetOption;
  decltype(&::WinHttpConnect) WinHttpConnect;
  decltype(&::WinHttpOpenRequest) WinHttpOpenRequest;
  decltype(&::WinHttpSendRequest) WinHttpSendRequest;
  decltype(&::WinHttpReceiveResponse) WinHttpReceiveResponse;
  decltype(&::WinHttpQueryHeaders) WinHttpQueryHeaders;
  decltype(&::WinHttpReadData) WinHttpReadData;
};

// Every one of them, looked up once; null when any is missing (the updater
// then does nothing).
const UpdateSystemCalls* updateSystemCalls() noexcept;

// The same, for code reached only once updateSystemCalls() answered (each
// entry point of the updater's Windows units checks it first).
inline const UpdateSystemCalls& systemCalls() noexcept {
  return *updateSystemCalls();
}

}  // namespace tarnwick
