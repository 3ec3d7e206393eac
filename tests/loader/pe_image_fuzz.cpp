// Feeds arbitrary bytes to the PE reader. Besides the sanitizers' watch for
// stray reads, it checks the promises the mapper relies on: whatever the
// reader accepts stays inside the image it describes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "webview2/webviewloader/pe_image.h"

namespace pe = webview2::webviewloader::pe;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckAccepted(const pe::Image& image, std::size_t file_size) {
  const std::uint64_t size = image.size_of_image;
  Require(image.size_of_headers <= file_size && image.size_of_headers <= size);
  Require(image.entry_rva < size);
  for (const pe::Section& s : image.sections) {
    Require(std::uint64_t{s.virtual_address} + s.mapped_size <= size);
    Require(s.copy_size <= s.mapped_size);
    Require(std::uint64_t{s.raw_offset} + s.copy_size <= file_size);
  }
  for (const pe::ImportedModule& m : image.imports) {
    for (const pe::ImportedSymbol& sym : m.symbols) Require(std::uint64_t{sym.address_rva} + 8 <= size);
  }
  for (const auto& r : image.relocations) Require(std::uint64_t{r.rva} + r.Width() <= size);
  for (const pe::Export& e : image.exports) {
    Require(e.forwarder.empty() ? e.rva < size : e.forwarder.find('.') != std::string::npos);
    Require(image.FindExport(e.name) != nullptr);
  }
  for (std::uint32_t rva : image.tls.callback_rvas) Require(rva < size);
  Require(image.tls.index_rva == 0 || std::uint64_t{image.tls.index_rva} + 4 <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [image, err] = pe::Parse(std::span<const std::uint8_t>(data, size));
  if (!err) CheckAccepted(image, size);
  return 0;
}
