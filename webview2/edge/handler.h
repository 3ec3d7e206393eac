#pragma once

// What every handler object shares: interface ids and COM's QueryInterface
// rules. The runtime holds handler objects by address and calls their four
// slots; the objects count no references, their owner keeps them alive.

#include <cstdint>

namespace webview2::edge {

// An interface id, laid out like the platform's GUID.
struct Iid {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(Iid) == 16);

inline constexpr Iid IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// HRESULTs that handler objects answer with, as machine words.
inline constexpr std::uintptr_t kHResultOk = 0;
inline constexpr std::uintptr_t kHResultNoInterface = 0x80004002;
inline constexpr std::uintptr_t kHResultPointer = 0x80004003;
inline constexpr std::uintptr_t kHResultInvalidArg = 0x80070057;

bool SameIid(const Iid& a, const Iid& b) noexcept;

namespace handler_detail {

// COM's rules for a handler object at `self` whose own interface is `own`:
// IUnknown and `own` give the object itself (AddRef'd through its table) and
// S_OK; any other id gives E_NOINTERFACE and a null out-pointer; a null
// out-pointer gives E_POINTER and nothing is written; a null id gives
// E_INVALIDARG and a null out-pointer.
std::uintptr_t QueryInterface(std::uintptr_t self, const Iid& own, std::uintptr_t riid,
                              std::uintptr_t out) noexcept;

}  // namespace handler_detail
}  // namespace webview2::edge
