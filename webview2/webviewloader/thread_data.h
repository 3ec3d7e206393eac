#pragma once

// Thread-local data for an image mapped from memory. The image's code finds
// its data through the thread's TLS array at the index stored in the image;
// the system hands out indexes only to modules it loads itself. The program
// therefore reserves the first bytes of its own thread-local template for
// such an image (thread_data_region.cmake) and lends them to one image at a
// time: every thread's copy of that region becomes the image's block.
// Windows only.

#include <cstdint>
#include <span>
#include <utility>

#include "webview2/base/error.h"

namespace webview2::webviewloader {

// The region, lent to one image. Returns it when destroyed.
class ThreadDataLease {
 public:
  ThreadDataLease() = default;
  ThreadDataLease(ThreadDataLease&& other) noexcept : held_(std::exchange(other.held_, false)), index_(other.index_) {}
  ThreadDataLease& operator=(ThreadDataLease&& other) noexcept;
  ThreadDataLease(const ThreadDataLease&) = delete;
  ThreadDataLease& operator=(const ThreadDataLease&) = delete;
  ~ThreadDataLease();

  explicit operator bool() const noexcept { return held_; }
  // The TLS index the image must store at its AddressOfIndex.
  std::uint32_t Index() const noexcept { return index_; }

 private:
  friend Result<ThreadDataLease> LeaseThreadData(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t);
  ThreadDataLease(std::uint32_t index) noexcept : held_(true), index_(index) {}
  bool held_ = false;
  std::uint32_t index_ = 0;
};

// Lends the region to an image whose block is `image_template` followed by
// `zero_fill` zero bytes, aligned to `alignment` (0: unstated). On success
// every thread the program knows, and every thread started later, holds a
// fresh copy of that block at the index the lease gives, and the calling
// thread's copy has been read back through that index. Fails, changing
// nothing any code relies on, when the block does not fit the region, the
// region is lent to another image, or the program's layout is not what the
// build reserved. Error texts start with "in-memory load: ".
Result<ThreadDataLease> LeaseThreadData(std::span<const std::uint8_t> image_template, std::uint32_t zero_fill,
                                        std::uint32_t alignment);

// The size of the reserved region, or 0 when the program reserves none.
std::uint32_t ReservedThreadDataSize() noexcept;

}  // namespace webview2::webviewloader
