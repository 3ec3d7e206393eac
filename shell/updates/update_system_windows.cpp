/*
 * Looks up functions of bcrypt.dll and winhttp.dll by name at run time and hands them out as one
 * table. The first call of updateSystemCalls fills it through findAll; later calls get the same
 * pointer, or the same null.
 */
#include "shell/updates/update_system_windows.h"

#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

template <typename Pointer>
bool find(Pointer& pointer, const wchar_t* dll, const char* name) noexcept {
  pointer = webview2::w32::LateProc<Pointer>(dll, name);
  return pointer != nullptr;
}

// One token gives both the field and the looked-up name, so the two cannot differ.
#define TARNWICK_FIND(dll, name) find(calls.name, dll, #name)

bool findAll(UpdateSystemCalls& calls) noexcept {
  constexpr const wchar_t* kCng = L"bcrypt.dll";
  constexpr const wchar_t* kHttp = L"winhttp.dll";
  // Stops at the first function not found. A field added to the table needs its entry here, or it
  // stays null while the lookup still succeeds.
  return TARNWICK_FIND(kCng, BCryptOpenAlgorithmProvider) && TARNWICK_FIND(kCng, BCryptCloseAlgorithmProvider) &&
         TARNWICK_FIND(kCng, BCryptCreateHash) && TARNWICK_FIND(kCng, BCryptHashData) &&
         TARNWICK_FIND(kCng, BCryptFinishHash) && TARNWICK_FIND(kCng, BCryptDestroyHash) &&
         TARNWICK_FIND(kCng, BCryptImportKeyPair) && TARNWICK_FIND(kCng, BCryptDestroyKey) &&
         TARNWICK_FIND(kCng, BCryptVerifySignature) && TARNWICK_FIND(kCng, BCryptGenRandom) &&
         TARNWICK_FIND(kHttp, WinHttpOpen) && TARNWICK_FIND(kHttp, WinHttpCloseHandle) &&
         TARNWICK_FIND(kHttp, WinHttpSetTimeouts) && TARNWICK_FIND(kHttp, WinHttpSetOption) &&
         TARNWICK_FIND(kHttp, WinHttpConnect) && TARNWICK_FIND(kHttp, WinHttpOpenRequest) &&
         TARNWICK_FIND(kHttp, WinHttpSendRequest) && TARNWICK_FIND(kHttp, WinHttpReceiveResponse) &&
         TARNWICK_FIND(kHttp, WinHttpQueryHeaders) && TARNWICK_FIND(kHttp, WinHttpReadData);
}

#undef TARNWICK_FIND

}  // namespace

const UpdateSystemCalls* updateSystemCalls() noexcept {
  // Initialised once, even with several threads calling; a failed lookup is kept and not retried.
  static const UpdateSystemCalls* const calls = []() noexcept -> const UpdateSystemCalls* {
    static UpdateSystemCalls found{};
    return findAll(found) ? &found : nullptr;
  }();
  return calls;
}

}  // namespace tarnwick
