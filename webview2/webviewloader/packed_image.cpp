/*
 * Expands an LZNT1-compressed loader image and checks that the result matches the size and digest
 * recorded with it. ExpandInto works on a buffer its caller owns; ExpandImage allocates one and
 * delegates to it. After a failure the buffer may hold partial or wrong bytes, so it must not be
 * used unless no error came back.
 */
#include "webview2/webviewloader/packed_image.h"

#include <windows.h>

#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include "webview2/base/win32.h"
#include "webview2/webviewloader/image_digest.h"

namespace webview2::webviewloader {
namespace {

// ntdll's RtlDecompressBuffer, which the user-mode headers do not declare.
using DecompressBuffer = LONG(NTAPI*)(USHORT format, PUCHAR uncompressed, ULONG uncompressed_size, PUCHAR compressed,
                                      ULONG compressed_size, PULONG final_size);

Error Damaged(const std::string& why) {
  return Error("the loader image is damaged: " + why);
}

}  // namespace

Error ExpandInto(const PackedImage& packed, std::span<std::uint8_t> out) {
  // Looked up once; the result, null included, is kept for later calls.
  static const auto decompress = w32::LateProc<DecompressBuffer>(L"ntdll.dll", "RtlDecompressBuffer");
  if (decompress == nullptr)
    return Error("the system has no RtlDecompressBuffer in ntdll.dll to expand the loader image");
  constexpr std::size_t kLimit = std::numeric_limits<ULONG>::max();
  // The stream length is cast to a 32-bit ULONG below; without the limit, 4294967297 bytes would
  // be passed as 1.
  if (packed.size == 0 || packed.lznt1.empty() || packed.lznt1.size() > kLimit) {
    return Damaged(std::to_string(packed.lznt1.size()) + " packed bytes for " + std::to_string(packed.size) + " bytes");
  }
  if (out.size() != packed.size) {
    return Error("expanding the loader image: a buffer of " + std::to_string(out.size()) + " bytes for " +
                 std::to_string(packed.size));
  }
  ULONG final_size = 0;
  // The decompressor only reads the stream; the cast is its signature's.
  const LONG status =
      decompress(COMPRESSION_FORMAT_LZNT1, out.data(), packed.size, const_cast<PUCHAR>(packed.lznt1.data()),
                 static_cast<ULONG>(packed.lznt1.size()), &final_size);
  // NTSTATUS warnings and errors have the top bit set, so they read as negative.
  if (status < 0) {
    // Two characters for "0x", eight hex digits and the terminator make 11.
    char code[11];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
    return Damaged(std::string("RtlDecompressBuffer refused it (NTSTATUS ") + code + ")");
  }
  // A stream that ends early can still decompress with a success status, so the length is compared
  // separately.
  if (final_size != packed.size) {
    return Damaged("it expands to " + std::to_string(final_size) + " bytes instead of " + std::to_string(packed.size));
  }
  if (ImageDigest(out) != packed.digest) {
    return Damaged("its expanded bytes are not those the build packed (digest mismatch)");
  }
  return Error();
}

Result<ExpandedImage> ExpandImage(const PackedImage& packed) {
  // A zero size still gets one byte, leaving ExpandInto to report it as damage; nothrow turns
  // exhaustion into the error below.
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[packed.size == 0 ? 1 : packed.size]);
  if (!bytes)
    return {ExpandedImage(), Error("no memory to expand the loader image (" + std::to_string(packed.size) + " bytes)")};
  if (Error err = ExpandInto(packed, {bytes.get(), packed.size})) return {ExpandedImage(), err};
  return {ExpandedImage(std::move(bytes), packed.size), Error()};
}

}  // namespace webview2::webviewloader
