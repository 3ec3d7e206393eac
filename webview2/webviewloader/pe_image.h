#pragma once

// A reader for x64 DLL images (PE32+, AMD64) as they lie in a file. It checks
// the whole image before anything is mapped: every offset, size and count is
// measured against the buffer, so that the mapper can trust what it is given
// and a damaged image ends in an error instead of a stray read.
//
// Portable: no Win32. The in-memory loader uses it; so do the native tests and
// the fuzz target.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview2/base/error.h"

namespace webview2::webviewloader::pe {

inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint32_t kPageSize = 4096;

// Section characteristics that decide page protections.
inline constexpr std::uint32_t kSectionExecute = 0x20000000;
inline constexpr std::uint32_t kSectionRead = 0x40000000;
inline constexpr std::uint32_t kSectionWrite = 0x80000000;
inline constexpr std::uint32_t kSectionDiscardable = 0x02000000;

// The most symbols an import or export table may name; beyond it the image is
// refused rather than parsed into an unbounded list.
inline constexpr std::size_t kMaxSymbols = 65536;
// The longest module or symbol name read from an image.
inline constexpr std::size_t kMaxNameLength = 4096;

struct Section {
  std::string name;  // up to 8 characters, as stored
  std::uint32_t virtual_address = 0;
  std::uint32_t mapped_size = 0;  // bytes the section spans in memory
  std::uint32_t copy_size = 0;    // bytes taken from the file; the rest is zero
  std::uint32_t raw_offset = 0;   // file offset of the copied bytes
  std::uint32_t characteristics = 0;
};

struct ImportedSymbol {
  bool by_ordinal = false;
  std::uint16_t ordinal = 0;      // when by_ordinal
  std::string name;               // when not by_ordinal
  std::uint32_t address_rva = 0;  // the import address table slot to fill
};

struct ImportedModule {
  std::string name;  // as the image names it ("KERNEL32.dll")
  std::vector<ImportedSymbol> symbols;
};

// Base relocation kinds an x64 image may carry, as Windows applies them.
enum class RelocationKind : std::uint8_t {
  kHigh = 1,     // 16 bits: add the high half of the low 32 bits of the delta
  kLow = 2,      // 16 bits: add the low 16 bits of the delta
  kHighLow = 3,  // 32 bits: add the low 32 bits of the delta
  kHighAdj = 4,  // 16 bits, high half of a 32-bit value whose low half is `low`
  kDir64 = 10,   // 64 bits: add the delta
};

struct Relocation {
  std::uint32_t rva = 0;
  RelocationKind kind = RelocationKind::kDir64;
  std::uint16_t low = 0;  // kHighAdj only
  // Bytes the fix-up touches.
  std::uint32_t Width() const noexcept {
    return kind == RelocationKind::kDir64 ? 8 : kind == RelocationKind::kHighLow ? 4 : 2;
  }
  bool operator==(const Relocation&) const = default;
};

struct Export {
  std::string name;
  std::uint32_t rva = 0;  // when not forwarded
  std::string forwarder;  // "Library.Name" or "Library.#7"; empty if not forwarded
};

// The most thread-local data (template and zero fill) an image may ask for.
inline constexpr std::uint32_t kMaxThreadDataSize = 1u << 20;

struct Tls {
  bool present = false;
  std::uint32_t index_rva = 0;  // where the image keeps its TLS index; 0 = none
  std::vector<std::uint32_t> callback_rvas;
  // Each thread's block for the image: `template_size` bytes copied from
  // `template_rva` (all stored in the file), then `zero_fill` zero bytes.
  std::uint32_t template_rva = 0;
  std::uint32_t template_size = 0;
  std::uint32_t zero_fill = 0;
  std::uint32_t alignment = 0;  // from the directory's characteristics; 0 = unstated
  std::uint32_t BlockSize() const noexcept { return template_size + zero_fill; }
};

struct Image {
  std::uint64_t image_base = 0;  // preferred base
  std::uint32_t size_of_image = 0;
  std::uint32_t size_of_headers = 0;
  std::uint32_t section_alignment = 0;
  std::uint32_t entry_rva = 0;  // 0: no entry point
  bool relocatable = false;     // carries base relocations
  std::vector<Section> sections;
  std::vector<ImportedModule> imports;
  std::vector<Relocation> relocations;
  std::vector<Export> exports;  // sorted by name
  Tls tls;
  std::uint32_t exception_rva = 0;  // x64 function table (RUNTIME_FUNCTION entries)
  std::uint32_t exception_count = 0;

  // The export of that name, or null.
  const Export* FindExport(std::string_view name) const noexcept;
  // The file offset of `length` bytes at `rva` when all of them come from the
  // file (headers or a section's stored data).
  std::optional<std::uint32_t> FileOffset(std::uint32_t rva, std::uint32_t length) const noexcept;
};

// Reads and checks the image. The error text starts with "invalid PE image: ".
Result<Image> Parse(std::span<const std::uint8_t> file);

// The image size rounded up to whole pages, as the mapper reserves it.
std::uint64_t PageRoundedSize(std::uint32_t size) noexcept;

}  // namespace webview2::webviewloader::pe
