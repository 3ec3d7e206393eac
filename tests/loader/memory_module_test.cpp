#include "webview2/webviewloader/memory_module.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/pe_builder.h"
#include "loader/test_files.h"
#include "webview2/base/win32.h"

namespace webview2::webviewloader {
namespace {

using tarnwick_test::PeBuilder;
using tarnwick_test::PeLayout;
using tarnwick_test::PeRecipe;
using tarnwick_test::ReadBesideExe;
using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<MemoryModule> MustLoad(const Bytes& file) {
  auto [module, err] = MemoryModule::Load(file);
  EXPECT_FALSE(err) << err.message();
  return std::move(module);
}

// Calls an export of the test DLLs, each of which takes and returns whole
// machine words or less, through a pointer of the function's shape.
template <typename... Words>
std::uintptr_t CallExport(const MemoryModule& module, const char* name, Words... words) {
  FARPROC entry = module.Export(name);
  EXPECT_NE(entry, nullptr) << name;
  if (entry == nullptr) return 0;
  using Function = std::uintptr_t (*)(std::conditional_t<true, std::uintptr_t, Words>...);
  return reinterpret_cast<Function>(reinterpret_cast<void*>(entry))(static_cast<std::uintptr_t>(words)...);
}

// Replaces every occurrence of `from` with `to` (same length); returns how many.
int Replace(Bytes& file, const std::string& from_text, const std::string& to) {
  const Bytes from(from_text.begin(), from_text.end());
  int count = 0;
  for (auto it = file.begin(); (it = std::search(it, file.end(), from.begin(), from.end())) != file.end(); ++it) {
    std::copy(to.begin(), to.end(), it);
    ++count;
  }
  return count;
}

class SampleModule : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = ReadBesideExe("loader_sample.dll");
    ASSERT_GT(file_.size(), 1000u);
  }
  Bytes file_;
};

TEST_F(SampleModule, RunsAwayFromItsPreferredBaseWithRelocationsApplied) {
  auto [image, parse_error] = pe::Parse(file_);
  ASSERT_FALSE(parse_error) << parse_error.message();
  // Hold the preferred base, so the loader has to move the image.
  void* blocker =
      ::VirtualAlloc(reinterpret_cast<void*>(image.image_base), image.size_of_image, MEM_RESERVE, PAGE_NOACCESS);
  auto module = MustLoad(file_);
  ASSERT_TRUE(module);
  EXPECT_NE(module->Base(), module->PreferredBase());
  EXPECT_EQ(CallExport(*module, "SampleRelocatedValue"), 1234u);
  std::uintptr_t target = CallExport(*module, "SampleTargetAddress");
  EXPECT_GE(target, module->Base());
  EXPECT_LT(target, module->Base() + image.size_of_image);
  if (blocker) ::VirtualFree(blocker, 0, MEM_RELEASE);
}

TEST_F(SampleModule, BindsImportsByNameAndByOrdinal) {
  auto module = MustLoad(file_);
  ASSERT_TRUE(module);
  EXPECT_EQ(CallExport(*module, "SampleCallByName", 5), 1005u);
  EXPECT_EQ(CallExport(*module, "SampleCallByOrdinal", 5), 7005u);
}

TEST_F(SampleModule, RunsTheTlsCallbackThenTheEntryPointOnce) {
  auto module = MustLoad(file_);
  ASSERT_TRUE(module);
  EXPECT_EQ(CallExport(*module, "SampleTlsAttachCount"), 1u);
  EXPECT_EQ(CallExport(*module, "SampleTlsCountSeenByDllMain"), 1u);
  EXPECT_EQ(CallExport(*module, "SampleAttachCount"), 1u);
  EXPECT_EQ(CallExport(*module, "SampleAttachCount"), 1u);
}

// The sample has thread-local data (mingw-w64's template), so its copies take
// turns with the program's region; each starts fresh.
TEST_F(SampleModule, EachLoadIsItsOwnCopy) {
  auto first = MustLoad(file_);
  ASSERT_TRUE(first);
  EXPECT_EQ(CallExport(*first, "SampleAttachCount"), 1u);
  first.reset();
  auto second = MustLoad(file_);
  ASSERT_TRUE(second);
  EXPECT_EQ(CallExport(*second, "SampleAttachCount"), 1u);
  EXPECT_EQ(CallExport(*second, "SampleCallByOrdinal", 1), 7001u);
}

// Images without thread-local data load side by side, each with its own data.
TEST(MemoryModule, CopiesWithoutThreadDataLoadSideBySide) {
  PeRecipe recipe;
  recipe.data_words = {recipe.image_base + 0x1000, 5};
  recipe.relocated_words = {0};
  PeLayout layout;
  Bytes file = PeBuilder::Build(recipe, &layout);
  auto first = MustLoad(file);
  auto second = MustLoad(file);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Base(), second->Base());
  auto word = [&](const MemoryModule& m, int i) {
    std::uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<void*>(m.Base() + layout.data_words_rva + 8 * i), 8);
    return value;
  };
  EXPECT_EQ(word(*first, 0), first->Base() + 0x1000);
  EXPECT_EQ(word(*second, 0), second->Base() + 0x1000);
  std::uint64_t changed = 6;
  std::memcpy(reinterpret_cast<void*>(first->Base() + layout.data_words_rva + 8), &changed, 8);
  EXPECT_EQ(word(*second, 1), 5u);
  first.reset();
  EXPECT_EQ(word(*second, 1), 5u);
}

// Every kind of base relocation an x64 image may carry gets the delta the way
// Windows adds it. The builder writes one DIR64 entry and one padding entry
// per word; the test rewrites their kinds.
TEST(MemoryModule, AppliesEveryRelocationKind) {
  PeRecipe recipe;
  recipe.data_words = {recipe.image_base + 0x1000, 0x0000000011112222ull, 0x3333, 0x4444, 0x5555};
  recipe.relocated_words = {0, 1, 2, 3, 4};
  PeLayout layout;
  Bytes file = PeBuilder::Build(recipe, &layout);
  auto [image, err] = pe::Parse(file);
  ASSERT_FALSE(err) << err.message();
  const std::size_t blocks = *image.FileOffset(layout.reloc_rva, layout.reloc_size);
  auto kind = [&](int word, int slot, std::uint16_t type) {
    std::size_t at = blocks + 12 * word + 8 + 2 * slot;
    std::uint16_t entry = static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8));
    entry = static_cast<std::uint16_t>((entry & 0x0FFF) | (type << 12));
    file[at] = static_cast<std::uint8_t>(entry);
    file[at + 1] = static_cast<std::uint8_t>(entry >> 8);
  };
  kind(1, 0, 3);  // HIGHLOW
  kind(2, 0, 1);  // HIGH
  kind(3, 0, 2);  // LOW
  kind(4, 0, 4);  // HIGHADJ, its low half in the next slot
  file[blocks + 12 * 4 + 10] = 0x34;
  file[blocks + 12 * 4 + 11] = 0x92;  // low half 0x9234 (negative as a 16-bit value)

  // Hold the preferred base, so the image moves.
  void* blocker = ::VirtualAlloc(reinterpret_cast<void*>(recipe.image_base), 0x10000, MEM_RESERVE, PAGE_NOACCESS);
  auto module = MustLoad(file);
  ASSERT_TRUE(module);
  const std::uint64_t delta = module->Base() - recipe.image_base;
  ASSERT_NE(delta, 0u);
  auto word = [&](int i) {
    std::uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<void*>(module->Base() + layout.data_words_rva + 8 * i), 8);
    return value;
  };
  const auto delta32 = static_cast<std::uint32_t>(delta);
  EXPECT_EQ(word(0), recipe.image_base + 0x1000 + delta);
  EXPECT_EQ(word(1), std::uint64_t{static_cast<std::uint32_t>(0x11112222u + delta32)});
  EXPECT_EQ(word(2), std::uint64_t{static_cast<std::uint16_t>(0x3333 + (delta32 >> 16))});
  EXPECT_EQ(word(3), std::uint64_t{static_cast<std::uint16_t>(0x4444 + delta32)});
  const std::uint32_t adjusted = (0x5555u << 16) + 0xFFFF9234u + delta32 + 0x8000u;
  EXPECT_EQ(word(4), std::uint64_t{static_cast<std::uint16_t>(adjusted >> 16)});
  if (blocker) ::VirtualFree(blocker, 0, MEM_RELEASE);
}

TEST_F(SampleModule, ResolvesForwardedExportsAndReportsMissingOnes) {
  auto module = MustLoad(file_);
  ASSERT_TRUE(module);
  EXPECT_EQ(CallExport(*module, "SampleForwarded", 3), 1003u);
  EXPECT_EQ(CallExport(*module, "SampleForwardedSystem"), ::GetCurrentProcessId());
  EXPECT_FALSE(module->Export("SampleMissing"));
  EXPECT_FALSE(module->Export(""));
  EXPECT_FALSE(module->Export("HelperByName"));  // the helper's, not the sample's
}

// The image's imports and forwarders are found beside the program and in the
// system folder only: a library planted in the current folder or on PATH is
// never loaded for it.
TEST_F(SampleModule, PlantedLibrariesAreNeverLoadedForTheImage) {
  wchar_t temp[MAX_PATH];
  ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"tarnwick-planted-" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring planted = folder + L"\\loader_plantd.dll";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(::CopyFileW((tarnwick_test::ExeFolder() + L"loader_helper.dll").c_str(), planted.c_str(), FALSE));
  Bytes imports_planted = file_;
  ASSERT_EQ(Replace(imports_planted, "loader_helper.dll", "loader_plantd.dll"), 1);

  wchar_t previous[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  std::vector<wchar_t> path(32768);
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  const std::wstring old_path(path.begin(), path.end());
  ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
  ::SetEnvironmentVariableW(L"PATH", (folder + L";" + old_path).c_str());
  auto [module, err] = MemoryModule::Load(imports_planted);
  // The standard search would have found it: the test means something.
  HMODULE unsafe = ::LoadLibraryW(L"loader_plantd.dll");
  ::SetCurrentDirectoryW(previous);
  ::SetEnvironmentVariableW(L"PATH", old_path.c_str());
  EXPECT_NE(unsafe, nullptr);
  if (unsafe) ::FreeLibrary(unsafe);
  EXPECT_FALSE(module);
  EXPECT_EQ(err.message(), R"(could not load module "loader_plantd.dll" that the image imports: )" +
                               w32::ErrorText(ERROR_MOD_NOT_FOUND));
  ::DeleteFileW(planted.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

TEST(MemoryModule, MapsABuiltImageBindingItsImportAddressTable) {
  PeRecipe recipe;
  recipe.imports = {{"KERNEL32.dll", {"GetCurrentProcessId"}, {}}};
  recipe.data_words = {recipe.image_base + 0x1000, 77};
  recipe.relocated_words = {0};
  PeLayout layout;
  Bytes file = PeBuilder::Build(recipe, &layout);
  auto module = MustLoad(file);
  ASSERT_TRUE(module);
  std::uint64_t slot = 0, relocated = 0, plain = 0;
  std::memcpy(&slot, reinterpret_cast<void*>(module->Base() + layout.iat_rva), 8);
  std::memcpy(&relocated, reinterpret_cast<void*>(module->Base() + layout.data_words_rva), 8);
  std::memcpy(&plain, reinterpret_cast<void*>(module->Base() + layout.data_words_rva + 8), 8);
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  EXPECT_EQ(slot, reinterpret_cast<std::uint64_t>(::GetProcAddress(kernel32, "GetCurrentProcessId")));
  EXPECT_EQ(relocated, module->Base() + 0x1000);
  EXPECT_EQ(plain, 77u);
  // Page protections follow the sections: code is not writable, data is.
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_NE(::VirtualQuery(reinterpret_cast<void*>(module->Base() + PeBuilder::kTextRva), &info, sizeof info), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
  ASSERT_NE(::VirtualQuery(reinterpret_cast<void*>(module->Base()), &info, sizeof info), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READONLY));
  ASSERT_NE(::VirtualQuery(reinterpret_cast<void*>(module->Base() + layout.data_words_rva), &info, sizeof info), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));
}

void* RefuseLargeAllocations(void* preferred, std::size_t size) {
  if (size > (std::size_t{1} << 30)) {  // as a system past its commit limit would
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return AllocateImage(preferred, size);
}

// Commits all but the last page, so that setting the protection of the last
// section meets memory that is not committed.
void* LeaveLastPageUncommitted(void* preferred, std::size_t size) {
  void* base = ::VirtualAlloc(preferred, size, MEM_RESERVE, PAGE_NOACCESS);
  if (base != nullptr) ::VirtualAlloc(base, size - pe::kPageSize, MEM_COMMIT, PAGE_READWRITE);
  return base;
}

void* TakenPreferredBase(void* preferred, std::size_t size) {
  if (preferred != nullptr) {
    ::SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  return AllocateImage(nullptr, size);
}

// An allocator that ignores the address asked for, as a careless one might.
void* AnywhereButPreferred(void*, std::size_t size) {
  return AllocateImage(nullptr, size);
}

TEST(MemoryModule, ReportsEachFailureWithItsText) {
  const Bytes sample = ReadBesideExe("loader_sample.dll");
  ASSERT_FALSE(sample.empty());

  Bytes unknown_symbol = sample;
  {
    // The import's name, found through its address table slot, which in the
    // file holds the RVA of the hint and name.
    auto [image, err] = pe::Parse(sample);
    ASSERT_FALSE(err);
    const pe::ImportedSymbol* by_name = nullptr;
    for (const pe::ImportedModule& m : image.imports) {
      for (const pe::ImportedSymbol& s : m.symbols) {
        if (s.name == "HelperByName") by_name = &s;
      }
    }
    ASSERT_NE(by_name, nullptr);
    std::uint32_t hint_rva = PeBuilder::Get32(sample, *image.FileOffset(by_name->address_rva, 8));
    unknown_symbol[*image.FileOffset(hint_rva + 2 + 11, 1)] = 'X';
  }
  Bytes unknown_ordinal = sample;
  const std::string ordinal7("\x07\0\0\0\0\0\0\x80", 8), ordinal999("\xe7\x03\0\0\0\0\0\x80", 8);
  ASSERT_EQ(Replace(unknown_ordinal, ordinal7, ordinal999), 2);  // lookup table and address table
  Bytes missing_library = sample;
  ASSERT_EQ(Replace(missing_library, "loader_helper.dll", "loader_hexxer.dll"), 1);

  PeRecipe recipe;
  recipe.exception_table = false;
  PeRecipe relocatable = recipe;
  relocatable.data_words = {recipe.image_base + 0x1000};
  relocatable.relocated_words = {0};
  Bytes huge = PeBuilder::Build(relocatable);
  PeBuilder::Set32(huge, PeBuilder::kSizeOfImageOffset, 0xFFFFFFFFu);
  // Without relocations the image must sit at its preferred base.
  const Bytes fixed = PeBuilder::Build(recipe);
  PeRecipe at_zero_recipe = recipe;
  at_zero_recipe.image_base = 0;
  const Bytes at_zero = PeBuilder::Build(at_zero_recipe);

  // .data (the last section, at 0x3000) claims three pages in memory.
  Bytes unprotectable = PeBuilder::Build(recipe);
  PeBuilder::Set32(unprotectable, PeBuilder::kOptionalHeader + 240 + 2 * 40 + 8, 0x3000);
  PeBuilder::Set32(unprotectable, PeBuilder::kSizeOfImageOffset, 0x6000);

  struct Case {
    const char* name;
    Bytes file;
    ImageAllocator allocate;
    std::string message;
    DWORD code;
  };
  const Case cases[] = {
      {"unknown symbol", unknown_symbol, AllocateImage,
       R"(could not resolve symbol "HelperByNamX" in module "loader_helper.dll")", 0},
      {"unknown ordinal", unknown_ordinal, AllocateImage,
       R"(could not resolve ordinal 999 in module "loader_helper.dll")", 0},
      {"library that cannot be loaded", missing_library, AllocateImage,
       R"(could not load module "loader_hexxer.dll" that the image imports: )" + w32::ErrorText(ERROR_MOD_NOT_FOUND),
       ERROR_MOD_NOT_FOUND},
      {"no relocations, preferred base taken", fixed, TakenPreferredBase,
       "in-memory load: the image has no relocations and its preferred base 0x180000000 is not free: " +
           w32::ErrorText(ERROR_INVALID_ADDRESS),
       ERROR_INVALID_ADDRESS},
      {"no relocations, placed elsewhere", fixed, AnywhereButPreferred,
       "in-memory load: the image has no relocations and was placed at 0x", 0},
      {"no relocations, preferred base 0", at_zero, AllocateImage,
       "in-memory load: the image has no relocations and its preferred base is 0, where it cannot be placed", 0},
      {"allocation", huge, RefuseLargeAllocations, "allocation of 4294967296 bytes failed", ERROR_NOT_ENOUGH_MEMORY},
      {"page protection", unprotectable, LeaveLastPageUncommitted, "", 0},
      {"entry point refuses", ReadBesideExe("loader_refuse.dll"), AllocateImage,
       "the image's entry point returned FALSE for process attach", 0},
      {"not an image", Bytes(100, 0x90), AllocateImage, "invalid PE image: no MZ signature", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [module, err] = MemoryModule::Load(c.file, c.allocate);
    EXPECT_FALSE(module);
    ASSERT_TRUE(err);
    if (c.message.empty()) {
      // The system's own message for whatever code VirtualProtect gave.
      ASSERT_NE(err.code(), 0u);
      EXPECT_EQ(err.message(), w32::ErrorText(err.code()));
    } else {
      if (c.message.back() == 'x') {  // ends in an address
        EXPECT_EQ(err.message().rfind(c.message, 0), 0u) << err.message();
      } else {
        EXPECT_EQ(err.message(), c.message);
      }
      if (c.code != 0) {
        EXPECT_EQ(err.code(), c.code);
      }
    }
  }
}

}  // namespace
}  // namespace webview2::webviewloader
