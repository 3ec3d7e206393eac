#pragma once

// What every handler object shares: its four-slot table, COM's
// QueryInterface rules, reference answers that count nothing, and the
// forwarding of Invoke to the implementing object. A kind's own unit names
// only what differs: its interface id, its implementation interface and the
// event operation that Invoke reaches.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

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

bool SameIid(const Iid& a, const Iid& b) noexcept;

// A handler kind's table: IUnknown, then Invoke.
struct HandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(HandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(HandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(HandlerVtbl, Invoke, 3);

namespace handler_detail {

// COM's rules for a handler object at `self` whose own interface is `own`:
// IUnknown and `own` give the object itself (AddRef'd through its table) and
// S_OK; any other id gives E_NOINTERFACE and a null out-pointer; a null
// out-pointer gives E_POINTER and nothing is written; a null id gives
// E_INVALIDARG and a null out-pointer.
std::uintptr_t QueryInterface(std::uintptr_t self, const Iid& own, std::uintptr_t riid,
                              std::uintptr_t out) noexcept;

}  // namespace handler_detail

// A handler object of one kind. `Event` is the operation of `Impl` that
// Invoke forwards its two words to, typed as `First` and `Second`.
template <typename Impl, typename First, typename Second,
          std::uintptr_t (Impl::*Event)(First, Second) noexcept, const Iid& Own>
struct Handler {
  const HandlerVtbl* vtbl;  // the runtime finds the table in the object's first word
  Impl* impl;

  static constexpr const Iid& iid = Own;

  // A new object whose events go to `impl`. The owner keeps both alive for as
  // long as the runtime may call the object: its reference answers count
  // nothing and free nothing.
  static std::unique_ptr<Handler> New(Impl& impl) {
    return std::unique_ptr<Handler>(new Handler{&Table(), &impl});
  }

  // The table entries, called by the runtime with the object's address first.
  static std::uintptr_t IUnknownQueryInterface(std::uintptr_t self, std::uintptr_t riid,
                                               std::uintptr_t out) noexcept {
    return handler_detail::QueryInterface(self, Own, riid, out);
  }
  static std::uintptr_t IUnknownAddRef(std::uintptr_t) noexcept { return 1; }
  static std::uintptr_t IUnknownRelease(std::uintptr_t) noexcept { return 1; }
  static std::uintptr_t Invoke(std::uintptr_t self, std::uintptr_t first,
                               std::uintptr_t second) noexcept {
    Impl* target = reinterpret_cast<Handler*>(self)->impl;
    return (target->*Event)(FromWord<First>(first), FromWord<Second>(second));
  }

  // One per kind for the whole process; built on first use, so it is filled
  // before the first object of the kind exists, whatever the order in which
  // the program's initialisers run.
  static const HandlerVtbl& Table() noexcept {
    static const HandlerVtbl table{NewComProc(&IUnknownQueryInterface), NewComProc(&IUnknownAddRef),
                                   NewComProc(&IUnknownRelease), NewComProc(&Invoke)};
    return table;
  }

 private:
  template <typename T>
  static T FromWord(std::uintptr_t word) noexcept {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(word);
    } else {
      return static_cast<T>(word);
    }
  }
};

}  // namespace webview2::edge
