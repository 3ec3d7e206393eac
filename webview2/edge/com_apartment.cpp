/*
 * Puts the calling thread into a single-threaded COM apartment; a failure is only logged.
 */
#include <objbase.h>

#include <cstdint>

#include "webview2/base/log.h"
#include "webview2/webview.h"

namespace webview2 {

void InitializeComOnThisThread() noexcept {
  const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, from a repeated call, is no failure here.
  if (FAILED(result)) {
    log::Println("Warning: CoInitializeEx call failed: E=" + log::Hex8(static_cast<std::uint32_t>(result)));
  }
}

}  // namespace webview2
