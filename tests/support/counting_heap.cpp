/*
 * Replaces the global operator new and delete so that a test can measure heap use in bytes. Each
 * block carries its requested size in a header just before the pointer handed out, which lets a
 * delete without a size subtract the right amount. Both counters leave out the headers.
 */
#include "tests/support/counting_heap.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

std::size_t live = 0;
std::size_t peak = 0;

// The alignment pads the header so that the memory after it suits any ordinary type. Where that
// alignment is 16, a request for 100 bytes allocates 116 and adds 100 to the live count.
struct alignas(std::max_align_t) Header {
  std::size_t size;
};

// The replaced operators below are these functions' only callers: GCC cannot
// see that they pair malloc and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* Allocate(std::size_t size) noexcept {
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  live += size;
  peak = std::max(peak, live);
  return header + 1;
}

void Release(void* p) noexcept {
  // Deleting null is legal and has no header to step back to.
  if (p == nullptr) return;
  Header* header = static_cast<Header*>(p) - 1;
  live -= header->size;
  std::free(header);
}

}  // namespace

namespace tarnwick::testing {

std::size_t HeapLive() noexcept {
  return live;
}
std::size_t HeapPeak() noexcept {
  return peak;
}
void ResetHeapPeak() noexcept {
  // Starts from what is still held, not 0, so the peak is never below the live count.
  peak = live;
}

}  // namespace tarnwick::testing

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
