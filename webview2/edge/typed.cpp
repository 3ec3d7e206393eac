#include "webview2/edge/typed.h"

#include <objbase.h>

#include <memory>

#include "webview2/w32/utf16.h"

namespace webview2::edge::typed {

namespace {
struct TaskMemoryFree {
  void operator()(char16_t* units) const noexcept { ::CoTaskMemFree(units); }
};
}  // namespace

Result<std::string> GetString(const ComProc& slot, std::uintptr_t self) {
  char16_t* units = nullptr;
  Error err = slot.CallMethod(self, &units).err;
  // Ours from here on: released however the call or the conversion ends.
  const std::unique_ptr<char16_t, TaskMemoryFree> owned(units);
  if (err) return {std::string(), err};
  return {w32::Utf16PtrToString(units), Error()};
}

}  // namespace webview2::edge::typed
