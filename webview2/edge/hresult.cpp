/*
 * Turns failed HRESULTs into Errors and wide strings into UTF-8.
 */
#include "webview2/edge/hresult.h"

#include "webview2/base/log.h"
#include "webview2/base/utf16.h"
#include "webview2/base/win32.h"

namespace webview2::edge {

Error Check(HRESULT hr) {
  // S_FALSE (1) and other non-negative codes also give the empty Error.
  if (SUCCEEDED(hr)) return Error();
  const auto code = static_cast<std::uint32_t>(hr);
  return Error::HResult(log::Hex8(code) + ": " + w32::ErrorText(code), code);
}

std::string ToUtf8(const wchar_t* units) {
  return w32::Utf16PtrToString(reinterpret_cast<const char16_t*>(units));
}

}  // namespace webview2::edge
