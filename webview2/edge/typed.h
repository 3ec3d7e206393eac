#pragma once

// The shapes shared by the typed operations: a getter that fills a fresh,
// zero-filled out-cell and a setter that passes one word. Success or failure
// is judged by the thread's last-error value after the call, not by the
// HRESULT; on failure the caller gets the zero value.

#include <cstdint>
#include <string>

#include "webview2/edge/comproc.h"

namespace webview2::edge::typed {

template <typename T>
Result<T> Get(const ComProc& slot, std::uintptr_t self) {
  T cell{};
  Error err = slot.Call(self, &cell).err;
  if (err) return {T{}, err};
  return {cell, Error()};
}

// A string that the runtime allocated, converted to UTF-8 and released with
// CoTaskMemFree; an empty string is released too. On failure nothing is
// converted or released.
Result<std::string> GetString(const ComProc& slot, std::uintptr_t self);

inline Error PutBool(const ComProc& slot, std::uintptr_t self, bool value) {
  return slot.Call(self, boolToInt(value)).err;
}

}  // namespace webview2::edge::typed
