#include "webview2/edge/typed.h"

#include <objbase.h>

#include "webview2/w32/utf16.h"

namespace webview2::edge::typed {

Result<std::string> GetString(const ComProc& slot, std::uintptr_t self) {
  char16_t* units = nullptr;
  Error err = slot.Call(self, &units).err;
  if (err) return {std::string(), err};
  std::string text = w32::Utf16PtrToString(units);
  ::CoTaskMemFree(units);
  return {std::move(text), Error()};
}

}  // namespace webview2::edge::typed
