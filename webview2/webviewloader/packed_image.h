#pragma once

// Expanding a packed loader image (a raw deflate stream) with our own
// inflate, and checking it is the image the build packed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "webview2/base/error.h"
#include "webview2/webviewloader/embedded_image.h"

namespace webview2::webviewloader {

class ExpandedImage {
 public:
  ExpandedImage() = default;
  ExpandedImage(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size) noexcept
      : bytes_(std::move(bytes)), size_(size) {}
  std::span<const std::uint8_t> Bytes() const noexcept { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// Expands the image into `out`, which must hold exactly `packed.size` bytes.
// Fails when the stream does not expand, expands to another size, or to bytes
// whose digest is not the recorded one; `out` then holds nothing to use.
// Error texts start with "the loader image is damaged: ". Nothing in the
// packed bytes can make it read or write beyond the buffers.
Error ExpandInto(const PackedImage& packed, std::span<std::uint8_t> out);

// The same into a buffer of its own.
Result<ExpandedImage> ExpandImage(const PackedImage& packed);

}  // namespace webview2::webviewloader
