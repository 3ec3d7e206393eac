#pragma once

// 64-bit FNV-1a, the one hash the program uses where a short, stable,
// non-secret fingerprint is enough (an instance's object name, the packed
// loader image's guard). No defence against anyone who chooses the input.

#include <cstdint>

namespace webview2 {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;

// One step: the hash so far with one more unit (a byte, or a whole word).
constexpr std::uint64_t Fnv1aStep(std::uint64_t hash, std::uint64_t unit) noexcept {
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  return (hash ^ unit) * kPrime;
}

}  // namespace webview2
