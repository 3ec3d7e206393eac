#include "webview2/webviewloader/packed_image.h"

#include <new>
#include <string>

#include "webview2/webviewloader/image_digest.h"
#include "webview2/webviewloader/inflate.h"

namespace webview2::webviewloader {
namespace {

Error Damaged(const std::string& why) {
  return Error("the loader image is damaged: " + why);
}

}  // namespace

Error ExpandInto(const PackedImage& packed, std::span<std::uint8_t> out) {
  if (packed.size == 0 || packed.deflated.empty()) {
    return Damaged(std::to_string(packed.deflated.size()) + " packed bytes for " + std::to_string(packed.size) +
                   " bytes");
  }
  if (out.size() != packed.size) {
    return Error("expanding the loader image: a buffer of " + std::to_string(out.size()) + " bytes for " +
                 std::to_string(packed.size));
  }
  if (const InflateError e = Inflate(packed.deflated, out); e != InflateError::kNone) {
    return Damaged(InflateErrorText(e));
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
