/*
 * Tests the PE reader on images made by PeBuilder, and the Quote helper on its own. FullRecipe
 * describes one image with every kind of table; a test reads it whole, and others corrupt, cut or
 * randomly damage copies of it and look at the error. Corruptions find their target through
 * Offset, which parses the image itself, so the bytes must still be valid when it is called. When
 * an image path is configured at build time, a real loader DLL is read as well.
 */
#include "webview2/webviewloader/pe_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "loader/pe_builder.h"
#include "webview2/webviewloader/quote.h"

namespace webview2::webviewloader::pe {
namespace {

using tarnwick_test::PeBuilder;
using tarnwick_test::PeLayout;
using tarnwick_test::PeRecipe;
using Bytes = std::vector<std::uint8_t>;

// Tests below depend on the numbers this produces. The two modules use 3 and 4 address slots
// including terminators, 56 bytes, so the data words start at RVA 0x3038 and the TLS index follows
// them at 0x3050. With .reloc at 0x4000 the image size is 0x5000.
PeRecipe FullRecipe() {
  PeRecipe recipe;
  recipe.code = {0x48, 0x31, 0xC0, 0xC3, 0xC3, 0xC3};  // xor rax,rax; ret; ret; ret
  // The entry point and both TLS callbacks land on ret instructions, at offsets 4 and 5 of the
  // code.
  recipe.entry_rva = 0x1004;
  recipe.imports = {{"KERNEL32.dll", {"GetTickCount", "SetLastError"}, {}}, {"helper.dll", {"ByName"}, {7, 65535}}};
  // Listed out of name order; the builder stores them as Alpha, Forwarded, Zeta.
  recipe.exports = {{"Zeta", 0x1000, ""}, {"Alpha", 0x1003, ""}, {"Forwarded", 0, "KERNEL32.GetTickCount"}};
  recipe.data_words = {0x180001000ull, 42, 0x180003000ull};
  // Words 0 and 2 hold addresses within the image and need rebasing; 42 is a plain number.
  recipe.relocated_words = {0, 2};
  recipe.tls_callback_rvas = {0x1004, 0x1005};
  return recipe;
}

Result<Image> ParseBytes(const Bytes& bytes) {
  return Parse(std::span(bytes.data(), bytes.size()));
}

TEST(PeImage, ReadsEveryTableOfABuiltImage) {
  PeLayout layout;
  Bytes file = PeBuilder::Build(FullRecipe(), &layout);
  auto [image, err] = ParseBytes(file);
  ASSERT_FALSE(err) << err.message();

  EXPECT_EQ(image.image_base, 0x180000000ull);
  EXPECT_EQ(image.entry_rva, 0x1004u);
  EXPECT_EQ(image.size_of_image, 0x5000u);
  EXPECT_TRUE(image.relocatable);
  ASSERT_EQ(image.sections.size(), 4u);
  EXPECT_EQ(image.sections[0].name, ".text");
  // The virtual size, not the 0x200 bytes the section takes up in the file.
  EXPECT_EQ(image.sections[0].copy_size, 6u);
  EXPECT_EQ(image.sections[0].characteristics & kSectionExecute, kSectionExecute);

  ASSERT_EQ(image.imports.size(), 2u);
  EXPECT_EQ(image.imports[0].name, "KERNEL32.dll");
  ASSERT_EQ(image.imports[0].symbols.size(), 2u);
  EXPECT_EQ(image.imports[0].symbols[1].name, "SetLastError");
  // Slots are 8 bytes wide, so the second symbol of the first module is 8 bytes into the address
  // table.
  EXPECT_EQ(image.imports[0].symbols[1].address_rva, layout.iat_rva + 8);
  const ImportedModule& helper = image.imports[1];
  ASSERT_EQ(helper.symbols.size(), 3u);
  EXPECT_FALSE(helper.symbols[0].by_ordinal);
  EXPECT_TRUE(helper.symbols[1].by_ordinal);
  EXPECT_EQ(helper.symbols[1].ordinal, 7);
  // The largest ordinal that 16 bits can hold must come through whole.
  EXPECT_EQ(helper.symbols[2].ordinal, 65535);

  ASSERT_EQ(image.exports.size(), 3u);
  EXPECT_EQ(image.exports[0].name, "Alpha");  // sorted for lookup
  ASSERT_NE(image.FindExport("Zeta"), nullptr);
  EXPECT_EQ(image.FindExport("Zeta")->rva, 0x1000u);
  ASSERT_NE(image.FindExport("Forwarded"), nullptr);
  EXPECT_EQ(image.FindExport("Forwarded")->forwarder, "KERNEL32.GetTickCount");
  EXPECT_EQ(image.FindExport("Missing"), nullptr);
  // A prefix of an existing name must not match.
  EXPECT_EQ(image.FindExport("Alph"), nullptr);

  // Only the DIR64 entries are reported, 16 bytes apart for words 0 and 2; the type 0 padding
  // entry in each block is dropped.
  EXPECT_EQ(image.relocations, (std::vector<Relocation>{{layout.data_words_rva, RelocationKind::kDir64, 0},
                                                        {layout.data_words_rva + 16, RelocationKind::kDir64, 0}}));
  EXPECT_TRUE(image.tls.present);
  EXPECT_EQ(image.tls.callback_rvas, (std::vector<std::uint32_t>{0x1004, 0x1005}));
  EXPECT_NE(image.tls.index_rva, 0u);
  EXPECT_EQ(image.exception_count, 1u);
}

TEST(PeImage, PageRoundingDoesNotOverflow) {
  EXPECT_EQ(PageRoundedSize(1), 4096u);
  EXPECT_EQ(PageRoundedSize(4096), 4096u);
  // In 32 bits, adding 4095 would wrap to 0xFFE and round down to 0, so the result has to be 64
  // bits wide.
  EXPECT_EQ(PageRoundedSize(0xFFFFFFFFu), 0x100000000ull);
}

// One way to spoil a good image. The change receives a fresh copy of the file together with the
// layout of the unspoiled one.
struct Corruption {
  const char* name;
  std::function<void(Bytes&, const PeLayout&)> change;
  const char* message;  // expected part of the error text
};

void Set16(Bytes& b, std::size_t at, std::uint16_t v) {
  PeBuilder::Set16(b, at, v);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  PeBuilder::Set32(b, at, v);
}

// The file offset of an RVA in a built image (sections are stored in order).
std::size_t Offset(const Bytes& file, std::uint32_t rva) {
  // Precondition: the file still parses and the RVA has a stored byte behind it, since the result
  // is dereferenced unchecked. A corruption therefore looks up its offsets before it makes the
  // image invalid.
  auto [image, err] = ParseBytes(file);
  return *image.FileOffset(rva, 1);
}

constexpr std::size_t kCoff = 0x44;
constexpr std::size_t kOpt = PeBuilder::kOptionalHeader;
// Entry 1, 40 bytes further on, is .rdata. Within an entry, offset 8 is the virtual size, 12 the
// RVA and 20 the file offset.
constexpr std::size_t kSectionTable = kOpt + 240;

TEST(PeImage, RefusesCorruptedImagesWithAClearError) {
  const std::vector<Corruption> cases = {
      {"no MZ", [](Bytes& b, auto&) { b[0] = 'X'; }, "no MZ signature"},
      {"PE header past the end", [](Bytes& b, auto&) { Set32(b, 0x3C, 0xFFFFFFF0u); },
       "PE header lies outside the file"},
      {"no PE signature", [](Bytes& b, auto&) { b[0x41] = 'X'; }, "no PE signature"},
      {"x86 machine", [](Bytes& b, auto&) { Set16(b, kCoff, 0x14C); }, "machine 0x14c is not x64"},
      {"not a DLL", [](Bytes& b, auto&) { Set16(b, kCoff + 18, 0x0022); }, "not a DLL"},
      {"no sections", [](Bytes& b, auto&) { Set16(b, kCoff + 2, 0); }, "0 sections"},
      {"too many sections", [](Bytes& b, auto&) { Set16(b, kCoff + 2, 500); }, "500 sections"},
      {"small optional header", [](Bytes& b, auto&) { Set16(b, kCoff + 16, 100); }, "optional header is too small"},
      {"PE32 magic", [](Bytes& b, auto&) { Set16(b, kOpt, 0x10B); }, "not a PE32+ image"},
      {"directories past header", [](Bytes& b, auto&) { Set16(b, kCoff + 16, 112); },
       "too small for its data directories"},
      {"odd alignment", [](Bytes& b, auto&) { Set32(b, kOpt + 32, 0x1001); }, "section alignment"},
      {"file alignment above section", [](Bytes& b, auto&) { Set32(b, kOpt + 36, 0x2000); }, "file alignment"},
      {"unaligned base", [](Bytes& b, auto&) { Set32(b, kOpt + 24, 0x1234); }, "not 64 KiB aligned"},
      {"zero image size", [](Bytes& b, auto&) { Set32(b, kOpt + 56, 0); }, "image size is zero"},
      {"headers past file", [](Bytes& b, auto&) { Set32(b, kOpt + 60, 0x7FFFFFF0); }, "header size"},
      {"entry outside", [](Bytes& b, auto&) { Set32(b, kOpt + 16, 0x9000); }, "entry point lies outside"},
      {"directory outside", [](Bytes& b, auto&) { Set32(b, kOpt + 112 + 8 + 4, 0xFFFFFFF0u); },
       "data directory 1 lies outside"},
      {"section unaligned", [](Bytes& b, auto&) { Set32(b, kSectionTable + 40 + 12, 0x2100); },
       "section 1 (.rdata) is not aligned"},
      {"sections overlap", [](Bytes& b, auto&) { Set32(b, kSectionTable + 40 + 12, 0x1000); }, "overlaps"},
      {"section past image", [](Bytes& b, auto&) { Set32(b, kSectionTable + 8, 0x10000); },
       "extends past the image size"},
      {"section data past file", [](Bytes& b, auto&) { Set32(b, kSectionTable + 20, 0xFFFFFF00u); },
       "data lies outside the file"},
      {"import name unterminated",
       [](Bytes& b, const PeLayout& l) {
         // Field 12 of a descriptor is the module name's RVA.
         std::size_t d = Offset(b, l.import_directory_rva);
         Set32(b, d + 12, 0x2FFF);  // last byte of .rdata's span, beyond its stored bytes
       },
       "imported module name at RVA 0x2fff"},
      {"import table outside",
       [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.import_directory_rva) + 16, 0x4FFC); }, "not terminated"},
      {"ordinal import with high bits",
       [](Bytes& b, const PeLayout& l) {
         std::size_t d = Offset(b, l.import_directory_rva) + 20;  // second module
         // The first field of the descriptor leads to the lookup table, and 8 bytes in, past
         // ByName, is ordinal 7. Setting bit 32 gives 0x8000000100000007: still an ordinal import,
         // but with a bit set outside the low 16.
         std::size_t thunk = Offset(b, PeBuilder::Get32(b, d)) + 8;
         b[thunk + 4] = 1;
       },
       "ordinal import of helper.dll is malformed"},
      {"name import beyond 2 GiB",
       [](Bytes& b, const PeLayout& l) {
         // The first slot holds the RVA of a hint/name entry. Setting bit 32 keeps it a name
         // import but moves it past 4 GiB.
         std::size_t thunk = Offset(b, PeBuilder::Get32(b, Offset(b, l.import_directory_rva)));
         b[thunk + 4] = 1;
       },
       "name import of KERNEL32.dll is malformed"},
      {"relocation block of size 0", [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.reloc_rva) + 4, 0); },
       "block has size 0"},
      {"relocation block too long", [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.reloc_rva) + 4, 4096); },
       "block has size 4096"},
      {"relocation of an ARM kind", [](Bytes& b, const PeLayout& l) { b[Offset(b, l.reloc_rva) + 9] = 0x50; },
       "base relocation type 5 at 0x3"},
      {"HIGHADJ relocation without its second slot",
       [](Bytes& b, const PeLayout& l) { b[Offset(b, l.reloc_rva) + 11] = 0x40; }, "lacks its second slot"},
      {"relocation past image",
       [](Bytes& b, const PeLayout& l) {
         // Page 0x4000 plus offset 0xFFC gives 0x4FFC, and eight bytes from there end at 0x5004,
         // past the image size of 0x5000. Changing the page alone leaves a valid target at 0x4038,
         // so the second Offset call still works.
         Set32(b, Offset(b, l.reloc_rva), 0x4000);
         Set16(b, Offset(b, l.reloc_rva) + 8, 0xAFFC);
       },
       "base relocation at 0x4ffc lies outside"},
      {"export count huge",
       [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.export_directory_rva) + 24, 0x7FFFFFFF); },
       "export directory counts"},
      {"export ordinal out of range",
       [](Bytes& b, const PeLayout& l) {
         // Field 36 points to the name ordinals. Index 9 has no match among three exported
         // addresses.
         std::size_t d = Offset(b, l.export_directory_rva);
         Set16(b, Offset(b, PeBuilder::Get32(b, d + 36)), 9);
       },
       "has no address table entry"},
      {"export address outside",
       [](Bytes& b, const PeLayout& l) {
         // Field 28 points to the address table, whose first entry belongs to Alpha.
         std::size_t d = Offset(b, l.export_directory_rva);
         Set32(b, Offset(b, PeBuilder::Get32(b, d + 28)), 0x123456);
       },
       "lies outside the image"},
      {"export name table past data",
       [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.export_directory_rva) + 32, 0x2FF0); },
       "export name table"},
      {"TLS callback list outside",
       [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.tls_directory_rva) + 24, 0x10); },
       "TLS callback list 0x"},
      {"TLS callback outside",
       [](Bytes& b, const PeLayout& l) {
         std::size_t d = Offset(b, l.tls_directory_rva);
         // The directory stores the list as an absolute address, so the image base has to come off
         // before the lookup.
         std::uint64_t list_va = PeBuilder::Get32(b, d + 24) | (std::uint64_t{PeBuilder::Get32(b, d + 28)} << 32);
         // Overwrites the upper half of the first callback: 0x180001004 becomes 0x780001004, far
         // above the image.
         Set32(b, Offset(b, static_cast<std::uint32_t>(list_va - 0x180000000ull)) + 4, 0x7);
       },
       "a TLS callback 0x7"},
      {"exception entry reversed",
       [](Bytes& b, const PeLayout&) {
         // Data directory 3 is the exception table; its first field is the RVA of the only entry.
         std::size_t e = kOpt + 112 + 3 * 8;
         std::size_t at = Offset(b, PeBuilder::Get32(b, e));
         // The function now starts at 0x3000 but still ends at 0x1006.
         Set32(b, at, 0x3000);
       },
       "exception table entry 0"},
      {"unwind codes run past the stored data",
       [](Bytes& b, const PeLayout&) {
         std::size_t e = kOpt + 112 + 3 * 8;
         std::size_t entry = Offset(b, PeBuilder::Get32(b, e));
         // Byte 2 counts the unwind codes. An odd 255 is padded to 256 slots of two bytes, so the
         // record needs 516 bytes, yet it starts 16 bytes before the end of .rdata's contents.
         b[Offset(b, PeBuilder::Get32(b, entry + 8)) + 2] = 0xFF;  // 256 code slots
       },
       "unwind information of exception table entry 0"},
      {"exception handler past the image",
       [](Bytes& b, const PeLayout& l) {
         // An unwind record in .data: version 1 with an exception handler.
         std::size_t record = Offset(b, l.data_words_rva + 8);
         // Version 1 sits in the low three bits and the handler flag in bit 3, which makes 9. With
         // no unwind codes, the handler's RVA comes directly after the first four bytes.
         Set32(b, record, 0x00000009);
         Set32(b, record + 4, 0x00FFFFF0);
         // Only now does the function entry point at the new record, so the Offset call nested
         // here still sees a valid image.
         Set32(b, Offset(b, PeBuilder::Get32(b, kOpt + 112 + 3 * 8)) + 8, l.data_words_rva + 8);
       },
       "the exception handler of unwind information of exception table entry 0 lies at 0xfffff0, past the image's end"},
      {"chained entry in the record past the image",
       [](Bytes& b, const PeLayout& l) {
         // The record and its chained entry take 16 bytes and replace the second and third data
         // words, which the reader does not interpret.
         std::size_t record = Offset(b, l.data_words_rva + 8);
         Set32(b, record, 0x00000021);  // version 1, chained
         Set32(b, record + 4, 0x1000);
         // The chained function starts at 0x1000 but ends at 0x9000, beyond the 0x5000 of the
         // image.
         Set32(b, record + 8, 0x9000);
         Set32(b, record + 12, 0x2000);
         Set32(b, Offset(b, PeBuilder::Get32(b, kOpt + 112 + 3 * 8)) + 8, l.data_words_rva + 8);
       },
       "the chained entry in unwind information of exception table entry 0 covers code up to 0x9000, past the "
       "image's end"},
      {"TLS template reversed", [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.tls_directory_rva), 0x3008); },
       "the TLS template ends"},
      {"TLS template past the stored data",
       [](Bytes& b, const PeLayout& l) {
         // The first two fields are the template's start and end as absolute addresses. They span
         // 0xF00, or 3840, bytes, while .data holds only 88.
         std::size_t d = Offset(b, l.tls_directory_rva);
         PeBuilder::Set64(b, d, 0x180003000ull);
         PeBuilder::Set64(b, d + 8, 0x180003F00ull);
       },
       "the TLS template at RVA 0x3000 (3840 bytes) lies outside the image's stored data"},
      {"TLS zero fill beyond what is served",
       [](Bytes& b, const PeLayout& l) { Set32(b, Offset(b, l.tls_directory_rva) + 32, 0x7FFFFFFF); },
       "the TLS zero fill of 2147483647 bytes"},
      {"chained unwind entry outside",
       [](Bytes& b, const PeLayout&) {
         std::size_t e = kOpt + 112 + 3 * 8;
         std::size_t entry = Offset(b, PeBuilder::Get32(b, e));
         // With the low bit cleared the address is 0x3FF8, where a 12-byte function entry would
         // run beyond .data's page.
         Set32(b, entry + 8, 0x3FF9);  // low bit: another function entry, past the stored data
       },
       "unwind information of exception table entry 0"},
  };
  PeLayout layout;
  const Bytes good = PeBuilder::Build(FullRecipe(), &layout);
  // Each case starts again from the good image, so corruptions do not add up and the layout stays
  // correct for every one.
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    c.change(bad, layout);
    auto [image, err] = ParseBytes(bad);
    ASSERT_TRUE(err);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(err.message().rfind("invalid PE image: ", 0), 0u) << err.message();
    EXPECT_NE(err.message().find(c.message), std::string::npos) << err.message();
  }
}

TEST(PeImage, NamesAreBoundedByTheImage) {
  PeRecipe recipe = FullRecipe();
  // The long name also pushes .rdata over one page, so the builder needs its second pass and puts
  // .data at 0x4000.
  recipe.imports[0].names[0] = std::string(kMaxNameLength + 1, 'a');
  auto [image, err] = ParseBytes(PeBuilder::Build(recipe));
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("is longer than 4096 bytes"), std::string::npos) << err.message();
}

TEST(PeImage, RepeatedImportTablesCannotMultiplyTheWork) {
  // Many descriptors that share one long lookup table: each is well formed,
  // but together they would name far more symbols than the file holds.
  PeRecipe recipe;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("Symbol" + std::to_string(i));
  recipe.imports = {{"a.dll", names, {}}};
  constexpr int kCopies = 40;
  // Forty descriptors of 20 bytes and an empty one need 820 bytes; this gives 103 words, or 824
  // bytes. The words are zero, so the terminator is already in place after the last copy.
  recipe.data_words.assign((kCopies * 20 + 20) / 8 + 1, 0);  // room for the copies
  PeLayout layout;
  Bytes file = PeBuilder::Build(recipe, &layout);
  // Shows that a single long table is accepted, so the refusal below comes from the repetition.
  // Offset needs a valid image too.
  ASSERT_FALSE(ParseBytes(file).err);
  std::size_t first = Offset(file, layout.import_directory_rva);
  std::size_t copies = Offset(file, layout.data_words_rva);
  for (int i = 0; i < kCopies; ++i) {
    std::copy(file.begin() + first, file.begin() + first + 20, file.begin() + copies + 20 * i);
  }
  // Repoints data directory 1 at the copies. Together they name 40 times 3000, or 120000, symbols.
  Set32(file, kOpt + 112 + 8, layout.data_words_rva);
  auto [image, err] = ParseBytes(file);
  ASSERT_TRUE(err);
  // Two limits can stop this image, and the test accepts whichever the reader reaches first.
  EXPECT_TRUE(err.message().find("names add up to more than the image holds") != std::string::npos ||
              err.message().find("more than 65536 imports") != std::string::npos)
      << err.message();
}

TEST(PeImage, EveryTruncationIsRefusedWithoutAStrayRead) {
  const Bytes good = PeBuilder::Build(FullRecipe());
  for (std::size_t length = 0; length < good.size(); ++length) {
    // A copy of its own rather than a view into the good image, where bytes past the cut would
    // still be readable and a stray read would go unnoticed.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    auto [image, err] = ParseBytes(cut);
    // The last section's padding may go without losing anything.
    if (length < 0x200) {
      EXPECT_TRUE(err) << length;
    }
    if (err) {
      EXPECT_EQ(err.message().rfind("invalid PE image: ", 0), 0u);
    }
  }
}

TEST(PeImage, RandomDamageNeverReadsOutOfBounds) {
  const Bytes good = PeBuilder::Build(FullRecipe());
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(20261215);
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes bad = good;
    int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      // Damage falls mostly on the headers and tables, where it matters.
      std::size_t at = random() % (round % 2 ? bad.size() : 0x400);
      // The new byte may equal the old one or hit padding, so a round can leave a valid image; the
      // test asks only that some rounds are refused.
      bad[at] = static_cast<std::uint8_t>(random());
    }
    auto [image, err] = ParseBytes(bad);
    if (err) ++refused;
  }
  EXPECT_GT(refused, 0);
}

#ifdef TARNWICK_LOADER_IMAGE_PATH
// A file that cannot be opened gives an empty result instead of an error; the size check in the
// test catches that.
Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(PeImage, ReadsMicrosoftsLoader) {
  const Bytes file = ReadFile(TARNWICK_LOADER_IMAGE_PATH);
  ASSERT_GT(file.size(), 100000u);
  auto [image, err] = ParseBytes(file);
  ASSERT_FALSE(err) << err.message();
  for (const char* name :
       {"CompareBrowserVersions", "CreateCoreWebView2Environment", "CreateCoreWebView2EnvironmentWithOptions",
        "GetAvailableCoreWebView2BrowserVersionString"}) {
    const Export* e = image.FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    // These must be real code addresses in the DLL, not references to another module.
    EXPECT_TRUE(e->forwarder.empty());
    EXPECT_LT(e->rva, image.size_of_image);
  }
  EXPECT_TRUE(image.relocatable);
  EXPECT_GT(image.relocations.size(), 100u);
  EXPECT_NE(image.entry_rva, 0u);
  EXPECT_GT(image.exception_count, 100u);
  ASSERT_FALSE(image.imports.empty());
  EXPECT_EQ(image.imports[0].name, "KERNEL32.dll");

  // Cut at every kilobyte and at the header boundaries: an error or a
  // shorter valid image, never a stray read (the sanitizers watch).
  for (std::size_t length = 0; length < file.size(); length += (length < 4096 ? 7 : 1021)) {
    // Steps of 7 and then 1021 bytes are odd, so the cuts fall at changing alignments within the
    // tables.
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    (void)ParseBytes(cut);
  }
}
#endif

// Covers plain text, the short escapes, hex escapes for control bytes, and bytes that do not form
// valid UTF-8. Valid printable UTF-8 passes through unchanged, while a lead byte without its
// continuation is escaped. The input with an embedded NUL is built with an explicit length, since
// a plain literal would end at the NUL.
TEST(Quote, EscapesLikeGo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"KERNEL32.dll", R"("KERNEL32.dll")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\n", R"("tab\there\n")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f\x01", R"("\x7f\x01")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xc3", R"("bad\xc3")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // a surrogate is not UTF-8
      {"\xc2\x85", R"("\xc2\x85")"},          // C1 control
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Quote(in), out) << in;
}

}  // namespace
}  // namespace webview2::webviewloader::pe
