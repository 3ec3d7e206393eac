#include "webview2/webviewloader/pe_image.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace webview2::webviewloader::pe {
namespace {

// Offsets inside the structures, from the PE/COFF format's layout.
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kDosNewHeaderOffset = 0x3C;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kOptionalHeaderFixedSize = 112;  // PE32+, up to NumberOfRvaAndSizes
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
constexpr std::uint16_t kFileExecutableImage = 0x0002;
constexpr std::uint16_t kFileRelocsStripped = 0x0001;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::size_t kMaxSections = 96;

// Indexes into `directories_`. kDirectoryCount is both the length of that array and the cap on how
// many entries are read from the file.
enum Directory : std::uint32_t {
  kExportDirectory = 0,
  kImportDirectory = 1,
  kExceptionDirectory = 3,
  kBaseRelocationDirectory = 5,
  kTlsDirectory = 9,
  kDirectoryCount = 16,
};

constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::size_t kExportDirectorySize = 40;
constexpr std::size_t kTlsDirectorySize = 40;
constexpr std::size_t kRuntimeFunctionSize = 12;
constexpr std::uint64_t kOrdinalFlag = 0x8000000000000000ull;
constexpr std::uint16_t kRelocationAbsolute = 0;
constexpr std::uint16_t kRelocationDir64 = 10;

// Digits come out lowest first, so each is inserted at the front: 0x2F yields "f", then "2f". The
// do-while runs once even for zero, which gives "0x0".
std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + text;
}

std::string Dec(std::uint64_t value) {
  return std::to_string(value);
}

struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// Walks one file image. Every read goes through the bounds-checked helpers;
// the first failure is kept and ends the walk.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> file) : file_(file) {}

  // The && chain fixes the order: Sections needs the table position found by Headers, and the
  // stages after it need both for FileOffset. The result is moved out of `image_`, so a Parser is
  // good for one Run.
  Result<Image> Run() {
    if (Headers() && Sections() && Imports() && Relocations() && Exports() && TlsCallbacks() && ExceptionTable()) {
      return {std::move(image_), Error()};
    }
    return {Image(), Error("invalid PE image: " + failure_)};
  }

 private:
  // The pieces of a failure's text are joined in one place: a chain of string
  // concatenations at each of the many checks made the parser several
  // kilobytes bigger.
  template <typename... Pieces>
  bool Fail(const Pieces&... pieces) {
    return FailWith({std::string_view(pieces)...});
  }
  bool FailWith(std::initializer_list<std::string_view> pieces) {
    failure_.clear();
    for (std::string_view piece : pieces) failure_ += piece;
    return false;
  }

  // Little-endian reads at a file offset; false when they would pass the end.
  bool Fits(std::uint64_t offset, std::uint64_t length) const {
    // Subtracting after the first test avoids a sum that could wrap. With a 100-byte file, offset
    // 90 and length 20, 20 is compared with the 10 bytes left and refused.
    return offset <= file_.size() && length <= file_.size() - offset;
  }
  // Tests no bounds itself: the caller must already have covered the range with Fits, At or a size
  // check. Starting from the last byte puts the first one lowest, so bytes 64 86 read as 0x8664.
  std::uint64_t Le(std::size_t offset, int bytes) const {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | file_[offset + i];
    return value;
  }
  std::uint16_t U16(std::size_t offset) const { return static_cast<std::uint16_t>(Le(offset, 2)); }
  std::uint32_t U32(std::size_t offset) const { return static_cast<std::uint32_t>(Le(offset, 4)); }
  std::uint64_t U64(std::size_t offset) const { return Le(offset, 8); }

  // The file offset of `length` bytes at `rva`, all of them stored in the file.
  bool At(std::uint32_t rva, std::uint64_t length, const char* what, std::size_t& offset) {
    std::optional<std::uint32_t> found =
        length > 0xFFFFFFFFull ? std::nullopt : image_.FileOffset(rva, static_cast<std::uint32_t>(length));
    if (!found) {
      return Fail(what, " at RVA ", Hex(rva), " (", Dec(length), " bytes) lies outside the image's stored data");
    }
    offset = *found;
    return true;
  }

  // A NUL-terminated name at `rva`, inside the stored data, charged to `budget`.
  bool Name(std::uint32_t rva, const char* what, std::uint64_t& budget, std::string& out) {
    std::size_t offset = 0;
    if (!At(rva, 1, what, offset)) return false;
    // The stored run that holds the first byte bounds the search.
    std::size_t end = offset;
    std::uint64_t limit = StoredRunEnd(rva);
    while (end < limit && file_[end] != 0) {
      if (end - offset >= kMaxNameLength) {
        return Fail(what, " at RVA ", Hex(rva), " is longer than ", Dec(kMaxNameLength), " bytes");
      }
      ++end;
    }
    if (end >= limit) return Fail(what, " at RVA ", Hex(rva), " is not terminated");
    std::size_t length = end - offset;
    if (length + 1 > budget) return Fail("the names add up to more than the image holds");
    budget -= length + 1;
    out.assign(reinterpret_cast<const char*>(file_.data() + offset), length);
    return true;
  }

  // The end (file offset) of the stored run that contains `rva`, which At()
  // has already found to be stored.
  std::uint64_t StoredRunEnd(std::uint32_t rva) const {
    // Headers are tried before sections, in the same order as FileOffset, so both settle on the
    // same run for an RVA.
    if (rva < image_.size_of_headers) return image_.size_of_headers;
    for (const Section& s : image_.sections) {
      if (rva >= s.virtual_address && rva - s.virtual_address < s.copy_size) {
        return std::uint64_t{s.raw_offset} + s.copy_size;
      }
    }
    // Not reached for an RVA that At has accepted. A limit of 0 would make Name report the string
    // as unterminated without reading it.
    return 0;
  }

  bool Headers() {
    if (file_.size() < kDosHeaderSize) return Fail("the file is shorter than a DOS header");
    if (file_[0] != 'M' || file_[1] != 'Z') return Fail("no MZ signature");
    pe_offset_ = U32(kDosNewHeaderOffset);
    if (!Fits(pe_offset_, 4 + kCoffHeaderSize)) return Fail("the PE header lies outside the file");
    if (std::memcmp(file_.data() + pe_offset_, "PE\0\0", 4) != 0) return Fail("no PE signature");

    std::size_t coff = pe_offset_ + 4;
    std::uint16_t machine = U16(coff);
    if (machine != kMachineAmd64) return Fail("machine ", Hex(machine), " is not x64 (AMD64)");
    section_count_ = U16(coff + 2);
    std::uint16_t optional_size = U16(coff + 16);
    std::uint16_t characteristics = U16(coff + 18);
    if ((characteristics & kFileExecutableImage) == 0) return Fail("not an executable image");
    if ((characteristics & kFileDll) == 0) return Fail("not a DLL");
    if (section_count_ == 0 || section_count_ > kMaxSections) {
      return Fail(Dec(section_count_), " sections (1 to ", Dec(kMaxSections), " expected)");
    }

    std::size_t optional = coff + kCoffHeaderSize;
    if (optional_size < kOptionalHeaderFixedSize) return Fail("the optional header is too small");
    if (!Fits(optional, optional_size)) return Fail("the optional header lies outside the file");
    if (U16(optional) != kOptionalMagicPe32Plus) return Fail("not a PE32+ image");
    image_.entry_rva = U32(optional + 16);
    image_.image_base = U64(optional + 24);
    image_.section_alignment = U32(optional + 32);
    std::uint32_t file_alignment = U32(optional + 36);
    image_.size_of_image = U32(optional + 56);
    image_.size_of_headers = U32(optional + 60);
    std::uint32_t directory_count = std::min<std::uint32_t>(U32(optional + 108), kDirectoryCount);
    if (kOptionalHeaderFixedSize + 8ull * directory_count > optional_size) {
      return Fail("the optional header is too small for its data directories");
    }
    for (std::uint32_t i = 0; i < directory_count; ++i) {
      directories_[i].rva = U32(optional + kOptionalHeaderFixedSize + 8 * i);
      directories_[i].size = U32(optional + kOptionalHeaderFixedSize + 8 * i + 4);
    }

    auto power_of_two = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!power_of_two(image_.section_alignment) || image_.section_alignment < kPageSize) {
      return Fail("section alignment ", Dec(image_.section_alignment), " is not a power of two of at least a page");
    }
    if (!power_of_two(file_alignment) || file_alignment > image_.section_alignment) {
      return Fail("file alignment ", Dec(file_alignment), " is not valid");
    }
    if (image_.image_base % 0x10000 != 0) return Fail("image base ", Hex(image_.image_base), " is not 64 KiB aligned");
    if (image_.size_of_image == 0) return Fail("the image size is zero");
    section_table_ = optional + optional_size;
    std::uint64_t table_end = section_table_ + std::uint64_t{section_count_} * kSectionHeaderSize;
    if (image_.size_of_headers < table_end || image_.size_of_headers > file_.size() ||
        image_.size_of_headers > image_.size_of_image) {
      return Fail("the header size ", Dec(image_.size_of_headers),
                  " does not cover the section table or exceeds the file or image");
    }
    if (image_.entry_rva >= image_.size_of_image) return Fail("the entry point lies outside the image");
    for (std::uint32_t i = 0; i < kDirectoryCount; ++i) {
      const DataDirectory& d = directories_[i];
      if (d.rva == 0 && d.size == 0) continue;
      if (i == 4) continue;  // the certificate table: a file offset, not mapped
      if (std::uint64_t{d.rva} + d.size > image_.size_of_image) {
        return Fail("data directory ", Dec(i), " lies outside the image");
      }
    }
    image_.relocatable =
        (characteristics & kFileRelocsStripped) == 0 && directories_[kBaseRelocationDirectory].size != 0;
    return true;
  }

  bool Sections() {
    std::uint64_t previous_end = image_.size_of_headers;
    for (std::size_t i = 0; i < section_count_; ++i) {
      std::size_t h = section_table_ + i * kSectionHeaderSize;
      Section s;
      const auto* raw_name = file_.data() + h;
      s.name.assign(raw_name, std::find(raw_name, raw_name + 8, std::uint8_t{0}));
      std::uint32_t virtual_size = U32(h + 8);
      s.virtual_address = U32(h + 12);
      std::uint32_t raw_size = U32(h + 16);
      s.raw_offset = U32(h + 20);
      s.characteristics = U32(h + 36);
      s.mapped_size = virtual_size != 0 ? virtual_size : raw_size;
      s.copy_size = std::min(raw_size, s.mapped_size);
      const std::string label = "section " + std::to_string(i) + " (" + s.name + ")";
      if (s.virtual_address % image_.section_alignment != 0) return Fail(label, " is not aligned");
      if (s.virtual_address < previous_end) return Fail(label, " overlaps the headers or the section before it");
      std::uint64_t end = std::uint64_t{s.virtual_address} + s.mapped_size;
      if (end > image_.size_of_image) return Fail(label, " extends past the image size");
      if (s.copy_size != 0 && !Fits(s.raw_offset, s.copy_size)) return Fail(label, " data lies outside the file");
      if (s.copy_size == 0) s.raw_offset = 0;
      previous_end = end;
      image_.sections.push_back(std::move(s));
    }
    return true;
  }

  bool Imports() {
    const DataDirectory& d = directories_[kImportDirectory];
    if (d.rva == 0) return true;
    std::uint64_t budget = file_.size() + 65536;
    std::size_t total = 0;
    for (std::uint64_t rva = d.rva;; rva += kImportDescriptorSize) {
      if (rva + kImportDescriptorSize > image_.size_of_image) return Fail("the import directory is not terminated");
      std::size_t at = 0;
      if (!At(static_cast<std::uint32_t>(rva), kImportDescriptorSize, "import descriptor", at)) return false;
      std::uint32_t lookup = U32(at);
      std::uint32_t name_rva = U32(at + 12);
      std::uint32_t address_table = U32(at + 16);
      if (lookup == 0 && U32(at + 4) == 0 && U32(at + 8) == 0 && name_rva == 0 && address_table == 0) break;
      ImportedModule module;
      if (!Name(name_rva, "imported module name", budget, module.name)) return false;
      if (module.name.empty()) return Fail("an imported module has an empty name");
      if (address_table == 0) return Fail("module ", module.name, " has no import address table");
      if (lookup == 0) lookup = address_table;
      for (std::uint64_t k = 0;; ++k) {
        std::uint64_t thunk_rva = lookup + 8 * k;
        std::uint64_t slot_rva = address_table + 8 * k;
        if (thunk_rva + 8 > image_.size_of_image || slot_rva + 8 > image_.size_of_image) {
          return Fail("the imports of ", module.name, " are not terminated");
        }
        std::size_t t = 0;
        if (!At(static_cast<std::uint32_t>(thunk_rva), 8, "import lookup entry", t)) return false;
        std::uint64_t thunk = U64(t);
        if (thunk == 0) break;
        if (++total > kMaxSymbols) return Fail("more than ", Dec(kMaxSymbols), " imports");
        ImportedSymbol symbol;
        symbol.address_rva = static_cast<std::uint32_t>(slot_rva);
        if ((thunk & kOrdinalFlag) != 0) {
          if ((thunk & ~kOrdinalFlag) > 0xFFFF) return Fail("an ordinal import of ", module.name, " is malformed");
          symbol.by_ordinal = true;
          symbol.ordinal = static_cast<std::uint16_t>(thunk);
        } else {
          if (thunk > 0x7FFFFFFF) return Fail("a name import of ", module.name, " is malformed");
          // Two bytes of hint, then the name.
          std::size_t hint = 0;
          if (!At(static_cast<std::uint32_t>(thunk), 2, "import hint", hint)) return false;
          if (!Name(static_cast<std::uint32_t>(thunk) + 2, "imported name", budget, symbol.name)) return false;
        }
        module.symbols.push_back(std::move(symbol));
      }
      image_.imports.push_back(std::move(module));
    }
    return true;
  }

  bool Relocations() {
    const DataDirectory& d = directories_[kBaseRelocationDirectory];
    if (d.size == 0) return true;
    std::size_t base = 0;
    if (!At(d.rva, d.size, "base relocation directory", base)) return false;
    std::size_t offset = 0;
    while (d.size - offset >= 8) {
      std::uint32_t page = U32(base + offset);
      std::uint32_t block_size = U32(base + offset + 4);
      if (block_size < 8 || block_size > d.size - offset) {
        return Fail("a base relocation block has size ", Dec(block_size));
      }
      for (std::size_t e = 8; e + 2 <= block_size; e += 2) {
        std::uint16_t entry = U16(base + offset + e);
        std::uint16_t type = entry >> 12;
        if (type == kRelocationAbsolute) continue;
        Relocation r;
        r.rva = page + (entry & 0xFFF);
        switch (type) {
          case 1: r.kind = RelocationKind::kHigh; break;
          case 2: r.kind = RelocationKind::kLow; break;
          case 3: r.kind = RelocationKind::kHighLow; break;
          case kRelocationDir64: r.kind = RelocationKind::kDir64; break;
          case 4:
            // The low half of the adjusted value sits in the next slot.
            r.kind = RelocationKind::kHighAdj;
            if (e + 4 > block_size) return Fail("a HIGHADJ base relocation at ", Hex(r.rva), " lacks its second slot");
            e += 2;
            r.low = U16(base + offset + e);
            break;
          default:
            return Fail("base relocation type ", Dec(type), " at ", Hex(std::uint64_t{page} + (entry & 0xFFF)),
                        " is not one x64 images use");
        }
        if (std::uint64_t{page} + (entry & 0xFFF) + r.Width() > image_.size_of_image) {
          return Fail("a base relocation at ", Hex(std::uint64_t{page} + (entry & 0xFFF)), " lies outside the image");
        }
        image_.relocations.push_back(r);
      }
      offset += block_size;
    }
    return true;
  }

  bool Exports() {
    const DataDirectory& d = directories_[kExportDirectory];
    if (d.rva == 0) return true;
    std::size_t at = 0;
    if (!At(d.rva, kExportDirectorySize, "export directory", at)) return false;
    std::uint32_t function_count = U32(at + 20);
    std::uint32_t name_count = U32(at + 24);
    std::uint32_t functions = U32(at + 28);
    std::uint32_t names = U32(at + 32);
    std::uint32_t ordinals = U32(at + 36);
    if (function_count > kMaxSymbols || name_count > kMaxSymbols) {
      return Fail("the export directory counts ", Dec(function_count), " functions and ", Dec(name_count), " names");
    }
    if (name_count == 0) return true;
    std::size_t function_table = 0, name_table = 0, ordinal_table = 0;
    if (!At(functions, 4ull * function_count, "export address table", function_table) ||
        !At(names, 4ull * name_count, "export name table", name_table) ||
        !At(ordinals, 2ull * name_count, "export ordinal table", ordinal_table)) {
      return false;
    }
    std::uint64_t budget = file_.size() + 65536;
    for (std::uint32_t i = 0; i < name_count; ++i) {
      Export e;
      if (!Name(U32(name_table + 4ull * i), "export name", budget, e.name)) return false;
      std::uint16_t index = U16(ordinal_table + 2ull * i);
      if (index >= function_count) return Fail("export ", e.name, " has no address table entry");
      std::uint32_t rva = U32(function_table + 4ull * index);
      if (rva == 0 || rva >= image_.size_of_image) return Fail("export ", e.name, " lies outside the image");
      if (rva >= d.rva && rva - d.rva < d.size) {
        if (!Name(rva, "export forwarder", budget, e.forwarder)) return false;
        std::size_t dot = e.forwarder.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == e.forwarder.size()) {
          return Fail("export ", e.name, " has a malformed forwarder");
        }
      } else {
        e.rva = rva;
      }
      image_.exports.push_back(std::move(e));
    }
    std::stable_sort(image_.exports.begin(), image_.exports.end(),
                     [](const Export& a, const Export& b) { return a.name < b.name; });
    return true;
  }

  bool ImageRva(std::uint64_t va, std::uint32_t length, const char* what, std::uint32_t& rva) {
    if (va < image_.image_base || va - image_.image_base > image_.size_of_image ||
        image_.size_of_image - (va - image_.image_base) < length) {
      return Fail(what, " ", Hex(va), " lies outside the image");
    }
    rva = static_cast<std::uint32_t>(va - image_.image_base);
    return true;
  }

  bool TlsCallbacks() {
    const DataDirectory& d = directories_[kTlsDirectory];
    if (d.rva == 0) return true;
    std::size_t at = 0;
    if (!At(d.rva, kTlsDirectorySize, "TLS directory", at)) return false;
    image_.tls.present = true;
    std::uint64_t start_va = U64(at);
    std::uint64_t end_va = U64(at + 8);
    std::uint64_t index_va = U64(at + 16);
    std::uint64_t callbacks_va = U64(at + 24);
    std::uint32_t zero_fill = U32(at + 32);
    std::uint32_t characteristics = U32(at + 36);
    if (start_va != 0 || end_va != 0) {
      if (end_va < start_va)
        return Fail("the TLS template ends (", Hex(end_va), ") before it starts (", Hex(start_va), ")");
      if (end_va - start_va > kMaxThreadDataSize) {
        return Fail("the TLS template is ", Dec(end_va - start_va), " bytes (at most ", Dec(kMaxThreadDataSize),
                    " served)");
      }
      image_.tls.template_size = static_cast<std::uint32_t>(end_va - start_va);
      if (!ImageRva(start_va, image_.tls.template_size, "the TLS template", image_.tls.template_rva)) return false;
      std::size_t stored = 0;
      if (image_.tls.template_size != 0 &&
          !At(image_.tls.template_rva, image_.tls.template_size, "the TLS template", stored)) {
        return false;
      }
    }
    if (zero_fill > kMaxThreadDataSize - image_.tls.template_size) {
      return Fail("the TLS zero fill of ", Dec(zero_fill), " bytes makes the thread data larger than ",
                  Dec(kMaxThreadDataSize), " bytes");
    }
    image_.tls.zero_fill = zero_fill;
    // IMAGE_SCN_ALIGN_* in bits 20-23: 1 means 1 byte, 14 means 8 KiB.
    std::uint32_t align_code = (characteristics >> 20) & 0xF;
    image_.tls.alignment = align_code == 0 ? 0 : 1u << (align_code - 1);
    if (index_va != 0 && !ImageRva(index_va, 4, "the TLS index", image_.tls.index_rva)) return false;
    if (callbacks_va == 0) return true;
    std::uint32_t list = 0;
    if (!ImageRva(callbacks_va, 8, "the TLS callback list", list)) return false;
    for (std::uint64_t k = 0;; ++k) {
      std::size_t entry = 0;
      if (list + 8 * k > 0xFFFFFFFFull ||
          !At(static_cast<std::uint32_t>(list + 8 * k), 8, "TLS callback list", entry)) {
        return Fail("the TLS callback list is not terminated");
      }
      std::uint64_t callback = U64(entry);
      if (callback == 0) break;
      std::uint32_t rva = 0;
      if (!ImageRva(callback, 1, "a TLS callback", rva)) return false;
      image_.tls.callback_rvas.push_back(rva);
    }
    return true;
  }

  bool ExceptionTable() {
    const DataDirectory& d = directories_[kExceptionDirectory];
    if (d.size == 0) return true;
    // Rounds down, so a directory of 30 bytes counts as two entries and the last 6 bytes are
    // ignored.
    std::uint32_t count = d.size / kRuntimeFunctionSize;
    std::size_t at = 0;
    if (!At(d.rva, std::uint64_t{count} * kRuntimeFunctionSize, "exception table", at)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t begin = U32(at + kRuntimeFunctionSize * i);
      std::uint32_t end = U32(at + kRuntimeFunctionSize * i + 4);
      std::uint32_t unwind = U32(at + kRuntimeFunctionSize * i + 8);
      if (!FunctionEntry("exception table entry " + std::to_string(i), begin, end, unwind)) return false;
      if (!UnwindInfo(i, unwind)) return false;
    }
    // Recorded only after every entry has passed, so a table that failed halfway is never
    // published.
    image_.exception_rva = d.rva;
    image_.exception_count = count;
    return true;
  }

  // One RUNTIME_FUNCTION: a code range and its unwind record. An empty range
  // (begin equal to end) is what some linkers leave for a function folded
  // away; Windows accepts it and the unwinder never matches it.
  bool FunctionEntry(const std::string& what, std::uint32_t begin, std::uint32_t end, std::uint32_t unwind) {
    if (end < begin) {
      return Fail(what, " ends (", Hex(end), ") before it begins (", Hex(begin), ")");
    }
    if (end > image_.size_of_image) {
      return Fail(what, " covers code up to ", Hex(end), ", past the image's end at ", Hex(image_.size_of_image));
    }
    if (unwind >= image_.size_of_image) {
      return Fail(what, " has its unwind information at ", Hex(unwind), ", past the image's end at ",
                  Hex(image_.size_of_image));
    }
    return true;
  }

  // The unwinder reads a whole unwind record, whose length its header gives:
  // four bytes, the unwind codes (an even count of two-byte slots), then a
  // handler address or a chained entry; it then jumps to the handler or
  // follows the chained entry, so both must lie inside the mapped image. An
  // entry whose low bit is set points at another function entry instead.
  bool UnwindInfo(std::uint32_t entry, std::uint32_t unwind) {
    const std::string what = "unwind information of exception table entry " + std::to_string(entry);
    std::size_t at = 0;
    if ((unwind & 1) != 0) {
      if (!At(unwind & ~1u, kRuntimeFunctionSize, what.c_str(), at)) return false;
      return FunctionEntry("the function entry that " + what + " points to", U32(at), U32(at + 4), U32(at + 8));
    }
    if (!At(unwind, 4, what.c_str(), at)) return false;
    const std::uint8_t flags = file_[at] >> 3;
    const std::uint32_t codes = file_[at + 2];
    const std::uint64_t codes_end = 4 + 2 * ((std::uint64_t{codes} + 1) & ~std::uint64_t{1});
    std::uint64_t length = codes_end;
    constexpr std::uint8_t kHandler = 0x1 | 0x2, kChained = 0x4;
    if ((flags & kChained) != 0) {
      length += kRuntimeFunctionSize;
    } else if ((flags & kHandler) != 0) {
      length += 4;
    }
    if (!At(unwind, length, what.c_str(), at)) return false;
    if ((flags & kChained) != 0) {
      std::size_t chained = at + codes_end;
      return FunctionEntry("the chained entry in " + what, U32(chained), U32(chained + 4), U32(chained + 8));
    }
    if ((flags & kHandler) != 0) {
      std::uint32_t handler = U32(at + codes_end);
      if (handler >= image_.size_of_image) {
        return Fail("the exception handler of ", what, " lies at ", Hex(handler), ", past the image's end at ",
                    Hex(image_.size_of_image));
      }
    }
    return true;
  }

  // A view, not a copy: the bytes must outlive the Parser. The finished Image holds its own
  // strings and lists and does not refer back to them.
  std::span<const std::uint8_t> file_;
  Image image_;
  std::string failure_;
  std::size_t pe_offset_ = 0;
  std::size_t section_count_ = 0;
  std::size_t section_table_ = 0;
  DataDirectory directories_[kDirectoryCount];
};

}  // namespace

// Depends on `exports` being sorted as Exports leaves it. The pointer refers into that vector, so
// it is valid only while the Image and its list stay unchanged.
const Export* Image::FindExport(std::string_view name) const noexcept {
  auto it = std::lower_bound(exports.begin(), exports.end(), name,
                             [](const Export& e, std::string_view n) { return e.name < n; });
  return it != exports.end() && it->name == name ? &*it : nullptr;
}

// The range must fit in the headers or in one section; one that spans two neighbours has no
// offset. For a section at 0x1000 with raw offset 0x400 and copy size 0x200, 4 bytes at 0x1010
// give 0x410, while 0x200 bytes there end at 0x1210 and give nothing.
std::optional<std::uint32_t> Image::FileOffset(std::uint32_t rva, std::uint32_t length) const noexcept {
  std::uint64_t end = std::uint64_t{rva} + length;
  if (end <= size_of_headers) return rva;
  for (const Section& s : sections) {
    if (rva >= s.virtual_address && end <= std::uint64_t{s.virtual_address} + s.copy_size) {
      return s.raw_offset + (rva - s.virtual_address);
    }
  }
  return std::nullopt;
}

Result<Image> Parse(std::span<const std::uint8_t> file) {
  return Parser(file).Run();
}

// Widened before adding, since a size close to 4 GiB would wrap in 32 bits. 4096 stays 4096, 4097
// becomes 8192 and 0 stays 0.
std::uint64_t PageRoundedSize(std::uint32_t size) noexcept {
  return (std::uint64_t{size} + kPageSize - 1) / kPageSize * kPageSize;
}

}  // namespace webview2::webviewloader::pe
