// The inflate under libFuzzer, with zlib as its twin. The input is the size
// to expand to (four bytes, little-endian, at most 1 MB) and then the stream;
// with the top bit of the fourth byte set, the size is instead what zlib
// expands the stream to, so that mutated streams that still read reach the
// comparison of the bytes.
// Whatever the bytes, the inflate must not crash or touch memory outside its
// buffers (the sanitizers watch), and it must accept exactly the streams
// zlib reads to their last block with nothing left over and the buffer
// exactly full, giving zlib's bytes.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "webview2/webviewloader/inflate.h"

namespace {

// zlib's answer: true when the raw stream ends in its last block, uses every
// input byte and fills the first `size` bytes of `out` exactly. `out` holds
// one byte more: zlib takes no output buffer at all for nothing to write.
bool ZlibInflates(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::size_t expanded) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(expanded);
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
  inflateEnd(&z);
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  constexpr std::uint32_t kMost = 1u << 20;
  std::uint32_t expanded = 0;
  std::memcpy(&expanded, data, 4);
  const bool zlibs_size = (expanded >> 31) != 0;
  expanded &= kMost - 1;
  const std::uint8_t* stream = data + 4;
  const std::size_t stream_size = size - 4;
  if (zlibs_size) {
    static std::vector<std::uint8_t> room(kMost + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(stream_size);
    z.next_out = room.data();
    z.avail_out = kMost;
    if (inflate(&z, Z_FINISH) == Z_STREAM_END) expanded = static_cast<std::uint32_t>(z.total_out);
    inflateEnd(&z);
  }

  // Exactly the buffer's size on the heap, so that AddressSanitizer sees
  // any write or read past its end.
  std::vector<std::uint8_t> ours(expanded);
  const auto error = webview2::webviewloader::Inflate({stream, stream_size}, ours);
  if (error != webview2::webviewloader::InflateError::kNone &&
      *webview2::webviewloader::InflateErrorText(error) == '\0') {
    std::abort();  // every refusal has its words
  }

  std::vector<std::uint8_t> theirs(expanded + 1);
  const bool zlib_reads_it = ZlibInflates(stream, stream_size, theirs, expanded);
  const bool we_read_it = error == webview2::webviewloader::InflateError::kNone;
  if (we_read_it != zlib_reads_it) std::abort();
  if (we_read_it && !std::equal(ours.begin(), ours.end(), theirs.begin())) std::abort();
  return 0;
}
