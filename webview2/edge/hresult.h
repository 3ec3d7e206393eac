#pragma once

// HRESULTs judged where they arrive, and the runtime's getters turned into
// values: an error carries the HRESULT as its code and "%08x: <Windows'
// text>" as its message.

#include <objbase.h>

#include <memory>
#include <string>
#include <type_traits>

#include "webview2/edge/runtime.h"
#include "webview2/base/error.h"

namespace webview2::edge {

using Microsoft::WRL::ComPtr;

// The error for a failed HRESULT; success for any other.
Error Check(HRESULT hr);

// UTF-8 of a runtime string; null gives "".
std::string ToUtf8(const wchar_t* units);

struct CoTaskMemFreeDeleter {
  void operator()(wchar_t* units) const noexcept { ::CoTaskMemFree(units); }
};
// A string the runtime allocated for us.
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreeDeleter>;

// UTF-8 of a string getter's result. Whatever the getter wrote is freed, also
// beside a failure (then nothing is converted).
template <typename Interface>
Result<std::string> GetString(Interface* object, HRESULT (STDMETHODCALLTYPE Interface::*getter)(LPWSTR*)) {
  wchar_t* units = nullptr;
  const HRESULT hr = (object->*getter)(&units);
  const CoTaskString owned(units);
  if (FAILED(hr)) return {std::string(), Check(hr)};
  return {ToUtf8(units), Error()};
}

// A plain value: the zero value beside a failure.
template <typename T, typename Interface>
Result<T> GetValue(Interface* object, HRESULT (STDMETHODCALLTYPE Interface::*getter)(T*)) {
  T cell{};
  const HRESULT hr = (object->*getter)(&cell);
  if (FAILED(hr)) return {T{}, Check(hr)};
  return {cell, Error()};
}

// An interface: never empty without an error. Success that left the cell
// empty is E_POINTER; an object handed out beside a failure is released,
// since nobody else will.
template <typename T, typename Interface>
Result<ComPtr<T>> GetInterface(Interface* object, HRESULT (STDMETHODCALLTYPE Interface::*getter)(T**)) {
  ComPtr<T> cell;
  const HRESULT hr = (object->*getter)(cell.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return {ComPtr<T>(), Check(hr)};
  if (!cell) return {ComPtr<T>(), Check(E_POINTER)};
  return {std::move(cell), Error()};
}

}  // namespace webview2::edge
