#pragma once

// The digest the build records for a packed loader image, so that bytes which
// expand without complaint but are not the image the build packed (a damaged
// program file, or a decompressor that reads the stream otherwise) are refused
// before any of them runs. FNV-1a over little-endian 64-bit words (the last
// one padded with zeros), then over the length: any change within one word
// always changes it. Not a defence against a forger: whoever can change the
// program's bytes can change the digest too. Portable; pack_image.py computes
// the same.

#include <cstdint>
#include <span>

namespace webview2::webviewloader {

std::uint64_t ImageDigest(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace webview2::webviewloader
