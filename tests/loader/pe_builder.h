/*
 * Turns a PeRecipe into the bytes of a DLL file and reports the addresses it chose through a
 * PeLayout. Tables grow in separate buffers for .rdata, .data and .reloc, and RVAs are worked out
 * from buffer offsets as things are appended. The headers and the section table are filled in
 * last, once the buffer sizes are final. The public Build repeats the whole pass with .data higher
 * up when .rdata turns out too large. The byte accessors are public, so tests can patch an image
 * with the same little-endian encoding.
 */
#pragma once

// Builds small x64 DLL images byte by byte, for the parser's tests, the fuzz
// seeds and the crafted images the mapper must refuse. Layout:
//   headers        file 0x000, memory 0x0000
//   .text  (RX)    file 0x200, memory 0x1000   code bytes given by the test
//   .rdata (R)     file ...,   memory 0x2000   import, export and TLS tables, names
//   .data  (RW)    file ...,   memory 0x3000   import address table, data words
//   .reloc (R)     file ...,   memory 0x4000   base relocations
// Every table the builder writes is well formed; tests corrupt the result.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarnwick_test {

// Names take a module's first slots and ordinals follow. With one name and the ordinals 7 and
// 65535, ordinal 7 sits in slot 1, and a zero slot ends the list.
struct PeImport {
  std::string module;
  std::vector<std::string> names;       // imported by name
  std::vector<std::uint16_t> ordinals;  // imported by ordinal
};

struct PeExport {
  std::string name;
  std::uint32_t rva = 0x1000;  // ignored when forwarded
  std::string forwarder;       // "Library.Name"
};

struct PeRecipe {
  // Empty code becomes a single ret. At most 0x1000 bytes fit, since .rdata starts at a fixed RVA
  // and only .data can move up.
  std::vector<std::uint8_t> code;              // .text contents
  std::vector<std::uint64_t> data_words;       // .data words after the IAT; absolute (VA) values
  // Each index must be below data_words.size(); the address is computed without a check.
  std::vector<std::uint32_t> relocated_words;  // indexes into data_words that get DIR64 relocations
  std::vector<PeImport> imports;
  std::vector<PeExport> exports;
  std::vector<std::uint32_t> tls_callback_rvas;  // a TLS directory is written when non-empty
  std::uint32_t entry_rva = 0;
  // Also added into the TLS directory's fields and callback list, which hold absolute addresses.
  std::uint64_t image_base = 0x180000000ull;
  // Any other value goes into the header as given, even if it disagrees with the sections.
  std::uint32_t size_of_image = 0;  // 0: computed
  bool exception_table = true;      // one function covering the code
};

// Where the builder put things, for tests that patch the image.
struct PeLayout {
  // A directory's RVA stays 0 when the recipe gives it no content. The RVAs of the address table
  // and the data words are set even when both are empty.
  std::uint32_t import_directory_rva = 0;
  std::uint32_t iat_rva = 0;
  std::uint32_t data_words_rva = 0;
  std::uint32_t export_directory_rva = 0;
  std::uint32_t tls_directory_rva = 0;
  std::uint32_t reloc_rva = 0;
  std::uint32_t reloc_size = 0;
};

class PeBuilder {
 public:
  static constexpr std::uint32_t kTextRva = 0x1000;
  static constexpr std::uint32_t kRdataRva = 0x2000;
  static constexpr std::uint32_t kFileAlign = 0x200;

  // .data follows .rdata; a large .rdata pushes it (and .reloc) further up.
  static std::vector<std::uint8_t> Build(const PeRecipe& recipe, PeLayout* layout_out = nullptr) {
    // The size of .rdata does not depend on where .data goes, so a second pass fits. The layout is
    // overwritten by each pass and ends up describing the returned file.
    std::uint32_t data_rva = 0x3000;
    for (;;) {
      std::uint32_t rdata_size = 0;
      std::vector<std::uint8_t> file = Build(recipe, data_rva, layout_out, rdata_size);
      if (kRdataRva + rdata_size <= data_rva) return file;
      // With 0x1800 bytes of .rdata, which end at 0x3800, .data moves from 0x3000 to 0x4000.
      data_rva = kRdataRva + Round(rdata_size, 0x1000);
    }
  }

 private:
  // One complete pass for a fixed .data address. It does not notice an overlap itself; it hands
  // back rdata_size so that the caller can compare and drop the result.
  static std::vector<std::uint8_t> Build(const PeRecipe& recipe, const std::uint32_t kDataRva, PeLayout* layout_out,
                                         std::uint32_t& rdata_size) {
    PeLayout layout;
    std::vector<std::uint8_t> text = recipe.code;
    if (text.empty()) text.push_back(0xC3);  // ret
    std::vector<std::uint8_t> rdata, data, reloc;

    // Import address table first in .data, one slot per symbol plus terminators.
    struct Pending {
      // Kept until every module's strings and tables are written, because the import descriptors
      // must form one unbroken array.
      std::uint32_t lookup_offset, iat_offset, name_rva;
    };
    std::vector<Pending> descriptors;
    for (const PeImport& imp : recipe.imports) {
      Pending p{};
      p.name_rva = kRdataRva + Str(rdata, imp.module);
      std::vector<std::uint64_t> thunks;
      for (const std::string& n : imp.names) {
        // A hint/name entry starts at an even address: a 16-bit hint, here 0, then the name.
        Align(rdata, 2);
        std::uint32_t hint_rva = kRdataRva + static_cast<std::uint32_t>(rdata.size());
        Put16(rdata, 0);
        Str(rdata, n);
        thunks.push_back(hint_rva);
      }
      // The top bit marks an import by ordinal. Without it the slot is read as the RVA of a
      // hint/name entry.
      for (std::uint16_t o : imp.ordinals) thunks.push_back(0x8000000000000000ull | o);
      thunks.push_back(0);
      Align(rdata, 8);
      p.lookup_offset = static_cast<std::uint32_t>(rdata.size());
      for (std::uint64_t t : thunks) Put64(rdata, t);
      p.iat_offset = static_cast<std::uint32_t>(data.size());
      // Before binding, the address table holds the same values as the lookup table; a loader
      // replaces them with addresses.
      for (std::uint64_t t : thunks) Put64(data, t);
      descriptors.push_back(p);
    }
    layout.iat_rva = kDataRva;
    if (!descriptors.empty()) {
      Align(rdata, 4);
      layout.import_directory_rva = kRdataRva + static_cast<std::uint32_t>(rdata.size());
      for (const Pending& p : descriptors) {
        // Descriptor fields in order: lookup table, time stamp, forwarder chain, module name,
        // address table.
        Put32(rdata, kRdataRva + p.lookup_offset);
        Put32(rdata, 0);
        Put32(rdata, 0);
        Put32(rdata, p.name_rva);
        Put32(rdata, kDataRva + p.iat_offset);
      }
      // An all-zero descriptor ends the array.
      for (int i = 0; i < 5; ++i) Put32(rdata, 0);
    }

    Align(data, 8);
    layout.data_words_rva = kDataRva + static_cast<std::uint32_t>(data.size());
    for (std::uint64_t w : recipe.data_words) Put64(data, w);

    // Exports: names sorted as the format requires.
    std::uint32_t export_size = 0;
    if (!recipe.exports.empty()) {
      std::vector<PeExport> sorted = recipe.exports;
      std::sort(sorted.begin(), sorted.end(), [](const PeExport& a, const PeExport& b) { return a.name < b.name; });
      Align(rdata, 4);
      std::uint32_t dir = static_cast<std::uint32_t>(rdata.size());
      layout.export_directory_rva = kRdataRva + dir;
      std::uint32_t n = static_cast<std::uint32_t>(sorted.size());
      // Reserves the 40-byte directory and, for each export, 4 bytes of address, 4 of name RVA and
      // 2 of ordinal. The strings are appended behind this block.
      rdata.resize(rdata.size() + 40 + 10 * n, 0);
      std::uint32_t functions = dir + 40, names = functions + 4 * n, ordinals = names + 4 * n;
      Set32(rdata, dir + 16, 1);
      Set32(rdata, dir + 20, n);
      Set32(rdata, dir + 24, n);
      Set32(rdata, dir + 28, kRdataRva + functions);
      Set32(rdata, dir + 32, kRdataRva + names);
      Set32(rdata, dir + 36, kRdataRva + ordinals);
      // Str may reallocate the buffer. That is harmless here because Set32 takes the vector and an
      // offset, not a pointer into it.
      Set32(rdata, dir + 12, kRdataRva + Str(rdata, "built.dll"));
      for (std::uint32_t i = 0; i < n; ++i) {
        Set32(rdata, names + 4 * i, kRdataRva + Str(rdata, sorted[i].name));
        // This is an index into the address table, without the ordinal base of 1. Addresses follow
        // the sorted order too, so the third name gets index 2 and public ordinal 3.
        Set16(rdata, ordinals + 2 * i, static_cast<std::uint16_t>(i));
        if (sorted[i].forwarder.empty()) Set32(rdata, functions + 4 * i, sorted[i].rva);
      }
      // Forwarder strings inside the directory's range.
      for (std::uint32_t i = 0; i < n; ++i) {
        if (!sorted[i].forwarder.empty()) {
          // An address that falls within the export directory's range is read as a forwarder
          // string, not as code.
          Set32(rdata, functions + 4 * i, kRdataRva + Str(rdata, sorted[i].forwarder));
        }
      }
      // Taken after the last forwarder string; a smaller size would leave those strings outside
      // the range and turn them into plain addresses.
      export_size = static_cast<std::uint32_t>(rdata.size()) - dir;
    }

    std::uint32_t tls_size = 0;
    if (!recipe.tls_callback_rvas.empty()) {
      Align(rdata, 8);
      std::uint32_t list = static_cast<std::uint32_t>(rdata.size());
      for (std::uint32_t rva : recipe.tls_callback_rvas) Put64(rdata, recipe.image_base + rva);
      Put64(rdata, 0);
      // The index slot goes in .data, because the loader writes the module's TLS index there at
      // run time.
      std::uint32_t index_offset = static_cast<std::uint32_t>(data.size());
      Put64(data, 0);
      layout.tls_directory_rva = kRdataRva + static_cast<std::uint32_t>(rdata.size());
      // Start and end of the TLS template are both 0, so there is no initial thread data.
      Put64(rdata, 0);
      Put64(rdata, 0);
      Put64(rdata, recipe.image_base + kDataRva + index_offset);
      Put64(rdata, recipe.image_base + kRdataRva + list);
      Put32(rdata, 0);
      Put32(rdata, 0);
      tls_size = 40;
    }

    std::uint32_t exception_rva = 0;
    if (recipe.exception_table) {
      Align(rdata, 4);
      std::uint32_t unwind = kRdataRva + static_cast<std::uint32_t>(rdata.size());
      Put32(rdata, 0x00000001);  // version 1, no prolog, no codes
      exception_rva = kRdataRva + static_cast<std::uint32_t>(rdata.size());
      // A function entry holds start, end and unwind record, all as RVAs; the end is exclusive, so
      // six bytes of code give 0x1000 to 0x1006.
      Put32(rdata, kTextRva);
      Put32(rdata, kTextRva + static_cast<std::uint32_t>(text.size()));
      Put32(rdata, unwind);
    }

    // One relocation block per page of .data that holds relocated words.
    for (std::uint32_t index : recipe.relocated_words) {
      // Each index gets a block of its own, even when two words share a page: an 8-byte header and
      // two 2-byte entries make 12. For a word at 0x3038 the block names page 0x3000 and the entry
      // is 0xA038, where the top four bits, 10, mean DIR64.
      std::uint32_t rva = layout.data_words_rva + 8 * index;
      Put32(reloc, rva & ~0xFFFu);
      Put32(reloc, 12);
      Put16(reloc, static_cast<std::uint16_t>(0xA000 | (rva & 0xFFF)));
      Put16(reloc, 0);  // padding entry (type 0)
    }
    // A section without bytes would have virtual size 0 and take up no page in the computed image
    // size.
    if (data.empty()) Put64(data, 0);
    if (rdata.empty()) Put64(rdata, 0);
    rdata_size = static_cast<std::uint32_t>(rdata.size());
    const std::uint32_t kRelocRva = kDataRva + Round(static_cast<std::uint32_t>(data.size()), 0x1000);
    layout.reloc_rva = reloc.empty() ? 0 : kRelocRva;
    layout.reloc_size = static_cast<std::uint32_t>(reloc.size());

    // Headers and sections.
    struct Sec {
      const char* name;
      std::uint32_t rva;
      std::vector<std::uint8_t>* bytes;
      std::uint32_t characteristics;
    };
    std::vector<Sec> sections = {
        {".text", kTextRva, &text, 0x60000020},
        {".rdata", kRdataRva, &rdata, 0x40000040},
        {".data", kDataRva, &data, 0xC0000040},
    };
    if (!reloc.empty()) sections.push_back({".reloc", kRelocRva, &reloc, 0x42000040});

    std::vector<std::uint8_t> file(kFileAlign, 0);
    file[0] = 'M';
    file[1] = 'Z';
    // The field at 0x3C gives the PE signature's offset, here right behind the 64-byte DOS header.
    Set32(file, 0x3C, 0x40);
    std::memcpy(&file[0x40], "PE\0\0", 4);
    std::uint32_t coff = 0x44;
    Set16(file, coff, 0x8664);
    Set16(file, coff + 2, static_cast<std::uint16_t>(sections.size()));
    // Optional header size: 112 fixed bytes plus 16 directories of 8 bytes.
    Set16(file, coff + 16, 240);
    Set16(file, coff + 18, 0x2022);  // executable, large-address aware, DLL
    std::uint32_t opt = coff + 20;
    std::uint32_t last_end = 0;
    // The last assignment wins, so this relies on the sections being in ascending address order.
    for (const Sec& s : sections) last_end = s.rva + Round(static_cast<std::uint32_t>(s.bytes->size()), 0x1000);
    Set16(file, opt, 0x20B);
    Set32(file, opt + 16, recipe.entry_rva);
    Set64(file, opt + 24, recipe.image_base);
    Set32(file, opt + 32, 0x1000);
    Set32(file, opt + 36, kFileAlign);
    Set32(file, opt + 56, recipe.size_of_image != 0 ? recipe.size_of_image : last_end);
    Set32(file, opt + 60, kFileAlign);
    Set16(file, opt + 68, 2);       // GUI subsystem
    Set16(file, opt + 70, 0x0160);  // high-entropy VA, dynamic base, NX compatible
    Set32(file, opt + 108, 16);
    auto dir = [&](int i, std::uint32_t rva, std::uint32_t size) {
      Set32(file, opt + 112 + 8 * i, rva);
      Set32(file, opt + 112 + 8 * i + 4, size);
    };
    if (export_size) dir(0, layout.export_directory_rva, export_size);
    if (layout.import_directory_rva)
      dir(1, layout.import_directory_rva, 20 * static_cast<std::uint32_t>(descriptors.size() + 1));
    if (exception_rva) dir(3, exception_rva, 12);
    if (!reloc.empty()) dir(5, kRelocRva, static_cast<std::uint32_t>(reloc.size()));
    if (tls_size) dir(9, layout.tls_directory_rva, tls_size);

    // The table starts at 0x148. Four entries of 40 bytes end at 0x1E8, inside the 0x200 bytes of
    // headers; a fifth would not fit.
    std::uint32_t table = opt + 240;
    for (const Sec& s : sections) {
      std::uint32_t raw = static_cast<std::uint32_t>(file.size());
      std::uint32_t size = static_cast<std::uint32_t>(s.bytes->size());
      std::memcpy(&file[table], s.name, std::strlen(s.name));
      // The virtual size is exact while the stored size is rounded up, so six bytes of code give 6
      // here and 0x200 below.
      Set32(file, table + 8, size);
      Set32(file, table + 12, s.rva);
      Set32(file, table + 16, Round(size, kFileAlign));
      Set32(file, table + 20, raw);
      Set32(file, table + 36, s.characteristics);
      table += 40;
      file.insert(file.end(), s.bytes->begin(), s.bytes->end());
      file.resize(raw + Round(size, kFileAlign), 0);
    }
    if (layout_out) *layout_out = layout;
    return file;
  }

 public:
  // The setters overwrite in place and do not grow the buffer; the whole value must fit at the
  // given offset.
  static void Set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    for (int i = 0; i < 2; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static void Set64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
  }

  // Offset of the optional header in images this builder makes.
  static constexpr std::size_t kOptionalHeader = 0x58;
  static constexpr std::size_t kSizeOfImageOffset = kOptionalHeader + 56;

 private:
  // Rounds up to a multiple of a: 6 becomes 0x200 for a = 0x200, while 0 stays 0. Sums past 32
  // bits would wrap.
  static std::uint32_t Round(std::uint32_t v, std::uint32_t a) { return (v + a - 1) / a * a; }
  // Aligning the offset also aligns the RVA, since sections start on page boundaries.
  static void Align(std::vector<std::uint8_t>& b, std::size_t a) {
    while (b.size() % a) b.push_back(0);
  }
  static void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.resize(b.size() + 2);
    Set16(b, b.size() - 2, v);
  }
  static void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    Set32(b, b.size() - 4, v);
  }
  static void Put64(std::vector<std::uint8_t>& b, std::uint64_t v) {
    b.resize(b.size() + 8);
    Set64(b, b.size() - 8, v);
  }
  // Appends a NUL-terminated string; returns its offset.
  static std::uint32_t Str(std::vector<std::uint8_t>& b, const std::string& s) {
    std::uint32_t at = static_cast<std::uint32_t>(b.size());
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return at;
  }
};

}  // namespace tarnwick_test
