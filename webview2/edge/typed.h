#pragma once

// The shapes shared by the typed operations: a getter that fills a fresh,
// zero-filled out-cell and a setter that passes one word. Each is judged by
// the HRESULT the slot returns; on failure the caller gets the zero value.

#include <cstdint>
#include <string>

#include "webview2/edge/comproc.h"

namespace webview2::edge::typed {

template <typename T>
Result<T> Get(const ComProc& slot, std::uintptr_t self) {
  T cell{};
  Error err = slot.CallMethod(self, &cell).err;
  if (err) return {T{}, err};
  return {cell, Error()};
}

// An interface pointer. Never null without an error: a success that left the
// cell empty is reported as E_POINTER. An object handed out beside a failure
// is released, since the caller will not see it.
template <typename Record>
Result<Record*> GetInterface(const ComProc& slot, std::uintptr_t self) {
  Record* cell = nullptr;
  Error err = slot.CallMethod(self, &cell).err;
  if (err) {
    if (cell != nullptr) cell->vtbl->Release.CallMethod(Self(cell));
    return {nullptr, err};
  }
  if (cell == nullptr) {
    return {nullptr, comproc_detail::ErrorFromHResult(static_cast<std::uint32_t>(kHResultPointer))};
  }
  return {cell, Error()};
}

// A string that the runtime allocated, converted to UTF-8. Whatever the slot
// wrote into the cell is released with CoTaskMemFree, also beside a failure
// (then nothing is converted) and also when it is empty.
Result<std::string> GetString(const ComProc& slot, std::uintptr_t self);

inline Error PutBool(const ComProc& slot, std::uintptr_t self, bool value) {
  return slot.CallMethod(self, boolToInt(value)).err;
}

}  // namespace webview2::edge::typed
