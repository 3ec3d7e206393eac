// Packed loader images: what pack_image.py writes (Python's zlib) is what
// the program's inflate gives back, damage is an error and never runs, and a
// packed image maps as the plain one does.
#include "webview2/webviewloader/packed_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "loader/deflate_writer.h"
#include "loader/pe_builder.h"
#include "loader/test_files.h"
#include "webview2/webviewloader/image_digest.h"
#include "webview2/webviewloader/memory_module.h"

namespace webview2::webviewloader {
namespace {

using tarnwick_test::DeflateWriter;
using tarnwick_test::PeBuilder;
using tarnwick_test::PeLayout;
using tarnwick_test::PeRecipe;
using tarnwick_test::ReadBesideExe;
using tarnwick_test::StoredStream;
using Bytes = std::vector<std::uint8_t>;

// A fixture the build packed (packed_fixtures.py, or pack_image.py for DLLs).
struct Packed {
  Bytes bytes;  // as they were before packing
  Bytes deflated;
  std::uint32_t size = 0;
  std::uint64_t digest = 0;
  std::uint32_t mapped_size = 0;
  PackedImage Image() const { return {deflated, size, digest, mapped_size}; }
};

Packed ReadPacked(const std::string& name) {
  Packed p;
  p.bytes = ReadBesideExe(("packed/" + name + ".bin").c_str());
  p.deflated = ReadBesideExe(("packed/" + name + ".deflate").c_str());
  const Bytes record = ReadBesideExe(("packed/" + name + ".deflate.record").c_str());
  const std::string text(record.begin(), record.end());
  unsigned long size = 0, mapped = 0;
  unsigned long long digest = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%lu %llx %lu", &size, &digest, &mapped), 3) << name << ": " << text;
  p.size = static_cast<std::uint32_t>(size);
  p.digest = digest;
  p.mapped_size = static_cast<std::uint32_t>(mapped);
  return p;
}

TEST(PackedImage, TheSystemsDecompressorGivesBackWhatWasPacked) {
  for (const char* name : {"one_byte", "one_chunk", "one_chunk_and_a_byte", "zeros", "noise", "words"}) {
    SCOPED_TRACE(name);
    const Packed p = ReadPacked(name);
    ASSERT_FALSE(p.bytes.empty());
    ASSERT_EQ(p.size, p.bytes.size());
    // The packer's digest and the program's agree.
    EXPECT_EQ(ImageDigest(p.bytes), p.digest);
    auto [expanded, err] = ExpandImage(p.Image());
    ASSERT_FALSE(err) << err.message();
    EXPECT_TRUE(std::equal(expanded.Bytes().begin(), expanded.Bytes().end(), p.bytes.begin(), p.bytes.end()));
  }
}

TEST(PackedImage, DamageIsAnErrorNamingIt) {
  const Packed words = ReadPacked("words");
  const Packed noise = ReadPacked("noise");
  ASSERT_GT(words.deflated.size(), 100u);
  // The text's first block brings codes of its own; the noise is stored as
  // it is (a three-bit header, then LEN and NLEN from the second byte on).
  ASSERT_EQ((words.deflated[0] >> 1) & 3, 2);
  ASSERT_EQ((noise.deflated[0] >> 1) & 3, 0);
  struct Case {
    const char* name;
    PackedImage image;
    const char* says;
  };
  Bytes stored_byte_changed = noise.deflated;
  stored_byte_changed[100] ^= 0x20;
  const Bytes half(words.deflated.begin(), words.deflated.begin() + words.deflated.size() / 2);
  const Bytes header_only(words.deflated.begin(), words.deflated.begin() + 2);
  // Fixed codes whose first item copies from before the start.
  const Bytes copy_before_start = DeflateWriter().Header(true, 1).FixedCopy(3, 1).Fixed(256).Take();
  Bytes one_more = words.deflated;
  one_more.push_back(0);
  const Case cases[] = {
      {"a stored byte changed", {stored_byte_changed, noise.size, noise.digest}, "digest mismatch"},
      {"cut in half", {half, words.size, words.digest}, "the stream ends early"},
      {"cut inside the first block's header", {header_only, words.size, words.digest}, "the stream ends early"},
      {"nothing packed", {{}, words.size, words.digest}, "0 packed bytes"},
      {"a copy from before the start", {copy_before_start, 3, words.digest}, "a copy from before the first byte"},
      {"a byte after the stream", {one_more, words.size, words.digest}, "bytes after the last block"},
      {"expected one byte more", {words.deflated, words.size + 1, words.digest}, "fewer bytes than expected"},
      {"expected one byte less", {words.deflated, words.size - 1, words.digest}, "more bytes than expected"},
      {"another digest", {words.deflated, words.size, words.digest ^ 1}, "digest mismatch"},
      {"nothing to expand to", {words.deflated, 0, words.digest}, "for 0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [expanded, err] = ExpandImage(c.image);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message().rfind("the loader image is damaged: ", 0), 0u) << err.message();
    EXPECT_NE(err.message().find(c.says), std::string::npos) << err.message();
    EXPECT_TRUE(expanded.Bytes().empty());
  }
}

// The sample DLL, packed by the build with pack_image.py.
class PackedSample : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_ = ReadPacked("loader_sample");
    ASSERT_GT(sample_.size, 1000u);
    ASSERT_GT(sample_.mapped_size, sample_.size) << "the sample is larger in memory than on disk";
  }
  Packed sample_;
};

std::uintptr_t Call(const MemoryModule& module, const char* name, std::uintptr_t argument = 0) {
  FARPROC entry = module.Export(name);
  EXPECT_NE(entry, nullptr) << name;
  if (entry == nullptr) return 0;
  return reinterpret_cast<std::uintptr_t (*)(std::uintptr_t)>(reinterpret_cast<void*>(entry))(argument);
}

// What each page of a mapped image should end with, from its sections.
DWORD ExpectedProtection(const pe::Image& image, std::uint32_t rva) {
  if (rva < pe::PageRoundedSize(image.size_of_headers)) return PAGE_READONLY;
  for (const pe::Section& s : image.sections) {
    if (s.mapped_size != 0 && rva >= s.virtual_address &&
        rva < s.virtual_address + pe::PageRoundedSize(s.mapped_size)) {
      const bool execute = s.characteristics & pe::kSectionExecute, read = s.characteristics & pe::kSectionRead,
                 write = s.characteristics & pe::kSectionWrite;
      if (execute) return write ? PAGE_EXECUTE_READWRITE : read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
      if (write) return PAGE_READWRITE;
      return read ? PAGE_READONLY : PAGE_NOACCESS;
    }
  }
  return PAGE_READWRITE;
}

void ExpectEveryPageProtectedAsItsSection(const MemoryModule& module, const pe::Image& image) {
  for (std::uint32_t rva = 0; rva < image.size_of_image; rva += pe::kPageSize) {
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(::VirtualQuery(reinterpret_cast<void*>(module.Base() + rva), &info, sizeof info), 0u);
    EXPECT_EQ(info.Protect, ExpectedProtection(image, rva)) << "page at rva 0x" << std::hex << rva;
  }
}

// Compares the pages of `module`, mapped in place, with those Load maps from
// `file` at the same address. Writable pages are compared only when no code
// of the image has run (the sample's runtime writes a random cookie there).
void ExpectSameAsLoadMapsIt(std::unique_ptr<MemoryModule> module, const Bytes& file, const pe::Image& image,
                            bool writable_too) {
  const std::uintptr_t base = module->Base();
  auto compared = [&](std::uint32_t rva) {
    const DWORD protection = ExpectedProtection(image, rva);
    return protection != PAGE_NOACCESS &&
           (writable_too || (protection != PAGE_READWRITE && protection != PAGE_EXECUTE_READWRITE));
  };
  std::vector<std::uint8_t> in_place(pe::PageRoundedSize(image.size_of_image));
  for (std::uint32_t rva = 0; rva < image.size_of_image; rva += pe::kPageSize) {
    if (compared(rva)) std::memcpy(in_place.data() + rva, reinterpret_cast<const void*>(base + rva), pe::kPageSize);
  }
  module.reset();
  static std::uintptr_t same_place;
  same_place = base;
  auto at_same_place = [](void*, std::size_t size) -> void* {
    return ::VirtualAlloc(reinterpret_cast<void*>(same_place), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  };
  auto [from_file, err] = MemoryModule::Load(file, at_same_place);
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(from_file->Base(), base);
  int pages = 0;
  for (std::uint32_t rva = 0; rva < image.size_of_image; rva += pe::kPageSize) {
    if (!compared(rva)) continue;
    ++pages;
    EXPECT_EQ(std::memcmp(in_place.data() + rva, reinterpret_cast<const void*>(base + rva), pe::kPageSize), 0)
        << "page at rva 0x" << std::hex << rva;
  }
  EXPECT_GT(pages, 1);
}

TEST_F(PackedSample, MapsWhereItExpandsAsTheFileMaps) {
  auto [module, err] = MemoryModule::LoadPacked(sample_.Image());
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(module->MappedInPlace());
  EXPECT_EQ(Call(*module, "SampleRelocatedValue"), 1234u);
  EXPECT_EQ(Call(*module, "SampleCallByName", 5), 1005u);
  EXPECT_EQ(Call(*module, "SampleCallByOrdinal", 5), 7005u);
  EXPECT_EQ(Call(*module, "SampleAttachCount"), 1u);
  EXPECT_EQ(Call(*module, "SampleTlsAttachCount"), 1u);
  auto [image, parse_error] = pe::Parse(sample_.bytes);
  ASSERT_FALSE(parse_error);
  ExpectEveryPageProtectedAsItsSection(*module, image);

  // What no code can change once it is protected (read-only and code pages)
  // is byte for byte what Load maps from the file at the same address.
  ExpectSameAsLoadMapsIt(std::move(module), sample_.bytes, image, /*writable_too=*/false);
}

TEST_F(PackedSample, TooLittleMemoryForItsSizeInMemoryIsMappedFromACopy) {
  PackedImage image = sample_.Image();
  image.mapped_size = 0;  // only the file's size is taken
  auto [module, err] = MemoryModule::LoadPacked(image);
  ASSERT_FALSE(err) << err.message();
  EXPECT_FALSE(module->MappedInPlace());
  EXPECT_EQ(Call(*module, "SampleRelocatedValue"), 1234u);
  EXPECT_EQ(Call(*module, "SampleCallByOrdinal", 2), 7002u);
}

TEST_F(PackedSample, DamagedItDoesNotLoad) {
  Packed damaged = sample_;
  damaged.deflated.resize(damaged.deflated.size() - 40);
  auto [module, err] = MemoryModule::LoadPacked(damaged.Image());
  EXPECT_FALSE(module);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("the loader image is damaged: ", 0), 0u) << err.message();
}

// An image of the tests' own: no entry point, so every page, writable ones
// included, must match. Its sections lie in the file at 512-byte offsets and
// in memory on pages, so each moves up by another distance.
TEST(PackedImageLayout, LaidOutInPlaceByteForByteAsLoadMapsTheFile) {
  PeRecipe recipe;
  recipe.code = {0x48, 0x8B, 0x05, 0x00, 0x00, 0x00, 0x00, 0xC3};
  recipe.imports = {{"KERNEL32.dll", {"GetCurrentProcessId"}, {}}};
  recipe.data_words = {recipe.image_base + 0x1000, 77, recipe.image_base + 0x1004};
  recipe.relocated_words = {0, 2};
  const Bytes file = PeBuilder::Build(recipe);
  auto [parsed, parse_error] = pe::Parse(file);
  ASSERT_FALSE(parse_error) << parse_error.message();
  ASSERT_TRUE(parsed.relocatable);
  const Bytes deflated = StoredStream(file);
  const PackedImage image{deflated, static_cast<std::uint32_t>(file.size()), ImageDigest(file), parsed.size_of_image};
  auto [module, err] = MemoryModule::LoadPacked(image);
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(module->MappedInPlace());
  ExpectEveryPageProtectedAsItsSection(*module, parsed);
  ExpectSameAsLoadMapsIt(std::move(module), file, parsed, /*writable_too=*/true);
}

TEST(PackedImageLayout, AnImageWithoutRelocationsIsMappedFromACopyAtItsBase) {
  PeRecipe recipe;
  recipe.data_words = {5, 6};
  PeLayout layout;
  const Bytes file = PeBuilder::Build(recipe, &layout);
  auto [parsed, parse_error] = pe::Parse(file);
  ASSERT_FALSE(parse_error) << parse_error.message();
  ASSERT_FALSE(parsed.relocatable);
  const Bytes deflated = StoredStream(file);
  const PackedImage image{deflated, static_cast<std::uint32_t>(file.size()), ImageDigest(file), parsed.size_of_image};
  auto [module, err] = MemoryModule::LoadPacked(image);
  ASSERT_FALSE(err) << err.message();
  EXPECT_FALSE(module->MappedInPlace());
  EXPECT_EQ(module->Base(), recipe.image_base);
  std::uint64_t word = 0;
  std::memcpy(&word, reinterpret_cast<const void*>(module->Base() + layout.data_words_rva + 8), 8);
  EXPECT_EQ(word, 6u);
}

}  // namespace
}  // namespace webview2::webviewloader
