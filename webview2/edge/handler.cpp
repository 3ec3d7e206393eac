#include "webview2/edge/handler.h"

#include <cstring>

#include "webview2/edge/comproc.h"

namespace webview2::edge {

bool SameIid(const Iid& a, const Iid& b) noexcept { return std::memcmp(&a, &b, sizeof(Iid)) == 0; }

namespace handler_detail {

std::uintptr_t QueryInterface(std::uintptr_t self, const Iid& own, std::uintptr_t riid,
                              std::uintptr_t out) noexcept {
  if (out == 0) return kHResultPointer;
  auto* object_out = reinterpret_cast<std::uintptr_t*>(out);
  if (riid == 0) {
    *object_out = 0;
    return kHResultInvalidArg;
  }
  Iid requested;
  std::memcpy(&requested, reinterpret_cast<const void*>(riid), sizeof(Iid));
  if (!SameIid(requested, IID_IUnknown) && !SameIid(requested, own)) {
    *object_out = 0;
    return kHResultNoInterface;
  }
  // A handler object's first word is its table, which opens with IUnknown.
  const auto* table = *reinterpret_cast<const IUnknownVtbl* const*>(self);
  using AddRefEntry = std::uintptr_t (*)(std::uintptr_t);
  reinterpret_cast<AddRefEntry>(table->AddRef.address)(self);
  *object_out = self;
  return kHResultOk;
}

}  // namespace handler_detail
}  // namespace webview2::edge
