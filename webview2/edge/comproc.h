#pragma once

// The machine-word calling layer between the embedding and the WebView2
// runtime. A runtime interface pointer is the address of a record whose first
// word is the address of a table of ComProcs (slots); a call passes the
// record's own address first, then machine words.

#include <cstdint>
#include <type_traits>

#include "webview2/error.h"

namespace webview2::edge {

// A value beside the error that qualifies it. Whoever builds one with an
// error puts the type's zero value beside it.
template <typename T>
struct Result {
  T value{};
  Error err;
};

namespace comproc_detail {
void ClearThreadLastError() noexcept;
std::uint32_t ThreadLastError() noexcept;
Error ErrorFromCode(std::uint32_t code);
Error ErrorFromHResult(std::uint32_t hresult);

template <typename T>
std::uintptr_t ToWord(T value) noexcept {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<std::uintptr_t>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return ToWord(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    static_assert(!std::is_same_v<T, bool>, "truth values go through boolToInt");
    return 0;
  } else {
    static_assert(std::is_integral_v<T>, "slot arguments are machine words");
    // Narrower values are zero-extended, as the runtime expects enumerations.
    return static_cast<std::uintptr_t>(static_cast<std::make_unsigned_t<T>>(value));
  }
}

template <typename... Words>
std::uintptr_t CallWords(std::uintptr_t address, Words... words) noexcept {
  static_assert((std::is_same_v<Words, std::uintptr_t> && ...));
  using Entry = std::uintptr_t (*)(Words...);
  return reinterpret_cast<Entry>(address)(words...);
}
}  // namespace comproc_detail

// The address of a function that takes and returns machine words in the
// platform's C calling convention. Exactly one machine word, so that slot
// tables are arrays of ComProcs.
struct ComProc {
  std::uintptr_t address = 0;

  // For plain DLL procedures, which report failure through the thread's
  // last-error value: it is set to 0 just before the call and read just after
  // it, and a non-zero value comes back as the error (Windows' code and its
  // text). The result word is the function's return register as is.
  template <typename... Args>
  Result<std::uintptr_t> Call(Args... args) const {
    return CallConverted(comproc_detail::ToWord(args)...);
  }

  // For COM methods, which promise nothing about last-error: the HRESULT in
  // the low 32 bits of the result is the judge. A negative one comes back as
  // the error, its code the HRESULT and its text "%08x: Windows' message".
  template <typename... Args>
  Result<std::uint32_t> CallMethod(Args... args) const {
    const auto hresult = static_cast<std::uint32_t>(
        comproc_detail::CallWords(address, comproc_detail::ToWord(args)...));
    if (static_cast<std::int32_t>(hresult) < 0) return {hresult, comproc_detail::ErrorFromHResult(hresult)};
    return {hresult, Error()};
  }

 private:
  template <typename... Words>
  Result<std::uintptr_t> CallConverted(Words... words) const {
    comproc_detail::ClearThreadLastError();
    std::uintptr_t result = comproc_detail::CallWords(address, words...);
    std::uint32_t code = comproc_detail::ThreadLastError();
    return {result, comproc_detail::ErrorFromCode(code)};
  }
};
static_assert(sizeof(ComProc) == sizeof(std::uintptr_t));
static_assert(std::is_standard_layout_v<ComProc>);

// A ComProc through which code outside this system calls `operation`.
template <typename... Words>
ComProc NewComProc(std::uintptr_t (*operation)(Words...) noexcept) noexcept {
  static_assert((std::is_same_v<Words, std::uintptr_t> && ...),
                "operations called from outside take machine words only");
  return ComProc{reinterpret_cast<std::uintptr_t>(operation)};
}

// HRESULTs this layer answers with, as machine words.
inline constexpr std::uintptr_t kHResultOk = 0;
inline constexpr std::uintptr_t kHResultNoInterface = 0x80004002;
inline constexpr std::uintptr_t kHResultPointer = 0x80004003;
inline constexpr std::uintptr_t kHResultInvalidArg = 0x80070057;

// Every truth value that goes into a slot is exactly 1 or 0.
constexpr std::uintptr_t boolToInt(bool value) noexcept { return value ? 1 : 0; }

// The record's own address, passed first to every slot (the COM `this`).
template <typename Record>
std::uintptr_t Self(const Record* record) noexcept {
  return reinterpret_cast<std::uintptr_t>(record);
}

// The three slots every table starts with.
struct IUnknownVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
};

}  // namespace webview2::edge
