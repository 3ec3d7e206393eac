/*
 * Resets and reads the thread's last-error value, and turns a Windows code or HRESULT into an
 * Error carrying that number.
 */
#include "webview2/edge/comproc.h"

#include <windows.h>

#include "webview2/log.h"
#include "webview2/w32/w32.h"

namespace webview2::edge::comproc_detail {

void ClearThreadLastError() noexcept { ::SetLastError(0); }

std::uint32_t ThreadLastError() noexcept { return ::GetLastError(); }

Error ErrorFromCode(std::uint32_t code) {
  if (code == 0) return Error();
  return Error(w32::ErrorText(code), code);
}

Error ErrorFromHResult(std::uint32_t hresult) {
  // Does not test for success; CallMethod comes here only with a negative HRESULT.
  return Error(log::Hex8(hresult) + ": " + w32::ErrorText(hresult), hresult);
}

}  // namespace webview2::edge::comproc_detail
