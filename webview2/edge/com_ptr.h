#pragma once

// One owned reference on a runtime object: AddRef when copied or taken from a
// borrowed pointer, Release when dropped. The runtime's records are reached
// through ComProc tables (slot 1 AddRef, slot 2 Release), not C++ virtuals,
// so the platform's smart pointers do not fit them.

#include <cstdint>
#include <utility>

#include "webview2/edge/comproc.h"

namespace webview2::edge {

template <typename Record>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(const ComPtr& other) noexcept : record_(other.record_) { AddRef(); }
  ComPtr(ComPtr&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(record_, other.record_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // A reference of our own on an object we were only lent (an argument of a
  // callback): AddRef now.
  static ComPtr Borrowed(Record* record) noexcept {
    ComPtr owner;
    owner.record_ = record;
    owner.AddRef();
    return owner;
  }
  // The reference the runtime handed over with the object (an out-pointer of a
  // getter): no AddRef.
  static ComPtr Adopted(Record* record) noexcept {
    ComPtr owner;
    owner.record_ = record;
    return owner;
  }

  Record* Get() const noexcept { return record_; }
  Record* operator->() const noexcept { return record_; }
  explicit operator bool() const noexcept { return record_ != nullptr; }

  // Drops the reference held now and gives the address of the empty cell, for
  // an out-pointer that the runtime fills with a reference we then own.
  Record** Put() noexcept {
    Reset();
    return &record_;
  }

  // Gives up ownership without Release: the reference stays counted for as
  // long as the process runs.
  Record* Detach() noexcept { return std::exchange(record_, nullptr); }

  void Reset() noexcept {
    if (Record* record = std::exchange(record_, nullptr)) {
      Unknown(record).Release.CallMethod(Self(record));
    }
  }

 private:
  // Every table opens with IUnknown's three slots, also one that embeds
  // another interface's table.
  static const IUnknownVtbl& Unknown(const Record* record) noexcept {
    return *reinterpret_cast<const IUnknownVtbl*>(record->vtbl);
  }

  void AddRef() const noexcept {
    if (record_ != nullptr) Unknown(record_).AddRef.CallMethod(Self(record_));
  }

  Record* record_ = nullptr;
};

}  // namespace webview2::edge
