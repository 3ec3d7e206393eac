#include "webview2/edge/hresult.h"

#include "webview2/log.h"
#include "webview2/w32/utf16.h"
#include "webview2/w32/w32.h"

namespace webview2::edge {

Error Check(HRESULT hr) {
  if (SUCCEEDED(hr)) return Error();
  const auto code = static_cast<std::uint32_t>(hr);
  return Error(log::Hex8(code) + ": " + w32::ErrorText(code), code);
}

std::string ToUtf8(const wchar_t* units) {
  return w32::Utf16PtrToString(reinterpret_cast<const char16_t*>(units));
}

}  // namespace webview2::edge
