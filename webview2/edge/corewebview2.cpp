/*
 * Puts the calling thread into a COM apartment and logs a failure.
 */
#include "webview2/edge/corewebview2.h"

#include <cstdint>

#include "webview2/log.h"
#include "webview2/w32/w32.h"

namespace webview2::edge {

void InitializeComOnThisThread() noexcept {
  constexpr DWORD kApartmentThreaded = 2;
  const HRESULT result = w32::CoInitializeEx(nullptr, kApartmentThreaded);
  // S_FALSE (1), for a thread already initialized this way, passes silently.
  if (result < 0) {
    log::Println("Warning: CoInitializeEx call failed: E=" +
                 log::Hex8(static_cast<std::uint32_t>(result)));
  }
}

}  // namespace webview2::edge
