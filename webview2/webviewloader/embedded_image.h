#pragma once

#include <cstdint>
#include <span>

namespace webview2::webviewloader {

// A loader image as the program carries it: a raw deflate stream that
// pack_image.py writes at build time and inflate.h expands, so that the image
// costs the download less.
struct PackedImage {
  std::span<const std::uint8_t> deflated;
  std::uint32_t size = 0;    // bytes once expanded
  std::uint64_t digest = 0;  // ImageDigest of the expanded bytes
  // The image's size in memory (its SizeOfImage) as the build read it, or 0:
  // how much memory to expand it into so that it can be mapped where it was
  // expanded. Only a hint; the mapper reads the expanded image's own.
  std::uint32_t mapped_size = 0;
};

// Microsoft's x64 WebView2Loader.dll, byte for byte once expanded
// (certificate table included), held as constant data for the life of the
// process. The build takes it from the Microsoft.Web.WebView2 package and
// checks its SHA-256 before packing it.
PackedImage EmbeddedLoaderImage() noexcept;

}  // namespace webview2::webviewloader
