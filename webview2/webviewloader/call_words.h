#pragma once

#include <cstdint>
#include <span>

namespace webview2::webviewloader {

// An address to call in a loaded image; empty when a lookup found nothing.
struct Entry {
  std::uintptr_t address = 0;
  explicit operator bool() const noexcept { return address != 0; }
};

// What a call gave back: the two result registers (RAX, RDX) and the thread's
// last-error value, cleared before the call and read right after it.
struct CallResult {
  std::uintptr_t r1 = 0;
  std::uintptr_t r2 = 0;
  std::uint32_t last_error = 0;
};

inline constexpr std::size_t kMaxCallWords = 15;

// Calls `entry` with the x64 calling convention, passing `words` as its
// integer arguments; the remaining argument slots up to kMaxCallWords hold
// zero, which a callee that takes fewer never reads. More than kMaxCallWords
// words are refused without a call: the result is zero with last-error
// ERROR_BAD_ARGUMENTS.
CallResult Call(Entry entry, std::span<const std::uintptr_t> words) noexcept;

}  // namespace webview2::webviewloader
