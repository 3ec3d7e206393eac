#pragma once

// A program that links counting_heap.cpp counts every byte it allocates with
// new: what it holds now, and the most it held at once since the last
// ResetPeak. For the tests and benchmarks that tell what an operation costs
// in memory; single-threaded while they measure.

#include <cstddef>

namespace tarnwick::testing {

std::size_t HeapLive() noexcept;
std::size_t HeapPeak() noexcept;
// From now on the peak counts from what is held now.
void ResetHeapPeak() noexcept;

}  // namespace tarnwick::testing
