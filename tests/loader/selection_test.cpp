#include "webview2/webviewloader/module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loader/fake_handler.h"
#include "loader/test_files.h"
#include "loader/thread_block.h"
#include "tests/support/child_process.h"
#include "webview2/base/win32.h"
#include "webview2/webviewloader/embedded_image.h"
#include "webview2/webviewloader/packed_image.h"

namespace webview2::webviewloader {
namespace {

using tarnwick_test::ExeFolder;
using tarnwick_test::FakeHandler;
using tarnwick_test::ReadBesideExe;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uintptr_t kDiskResult = 0x1D15C;    // loader_fake_disk
constexpr std::uintptr_t kMemoryResult = 0x2E3E0;  // loader_fake_memory
const std::string kDiskPrefix = "Unable to load WebView2Loader.dll from disk: ";

// The entry point's four arguments as plain numbers, which the fake loaders
// report back, and its HRESULT as one.
webview2::Result<std::uintptr_t> Create(LoaderSource& source, std::uintptr_t browser_folder,
                                        std::uintptr_t user_data_folder, std::uintptr_t options,
                                        std::uintptr_t handler) {
  const EntryCall call = source.CreateCoreWebView2EnvironmentWithOptions(
      reinterpret_cast<PCWSTR>(browser_folder), reinterpret_cast<PCWSTR>(user_data_folder),
      reinterpret_cast<ICoreWebView2EnvironmentOptions*>(options),
      reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(handler));
  return {static_cast<std::uint32_t>(call.value), call.err};
}

constexpr std::uintptr_t kNotReached = static_cast<std::uint32_t>(E_FAIL);

std::uintptr_t FakeArgument(FARPROC argument, int index) {
  return reinterpret_cast<std::uintptr_t (*)(int)>(reinterpret_cast<void*>(argument))(index);
}

class Selection : public ::testing::Test {
 protected:
  Bytes memory_image_ = ReadBesideExe("loader_fake_memory.dll");
};

// The fake loader packed by the build as the program's image is.
PackedImage PackedFakeMemory(std::vector<std::uint8_t>& lznt1, std::vector<std::uint8_t>& bytes) {
  lznt1 = ReadBesideExe("packed/loader_fake_memory.lznt1");
  bytes = ReadBesideExe("packed/loader_fake_memory.bin");
  const std::vector<std::uint8_t> record = ReadBesideExe("packed/loader_fake_memory.lznt1.record");
  unsigned long size = 0, mapped = 0;
  unsigned long long digest = 0;
  EXPECT_EQ(std::sscanf(std::string(record.begin(), record.end()).c_str(), "%lu %llx %lu", &size, &digest, &mapped), 3);
  return {lznt1, static_cast<std::uint32_t>(size), digest, static_cast<std::uint32_t>(mapped)};
}

TEST(PackedSelection, APackedImageServesLikeThePlainOne) {
  Bytes lznt1, bytes;
  LoaderSource source(PackedFakeMemory(lznt1, bytes), L"loader_absent");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kMemoryResult);
  ASSERT_NE(source.MemoryModuleForTesting(), nullptr);
  EXPECT_TRUE(source.MemoryModuleForTesting()->MappedInPlace());
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST(PackedSelection, ADamagedImageGivesBothReasonsOnceAndNeverRuns) {
  Bytes lznt1, bytes;
  PackedImage packed = PackedFakeMemory(lznt1, bytes);
  lznt1[lznt1.size() / 2] ^= 0x5A;
  LoaderSource source(packed, L"loader_absent");
  for (int call = 0; call < 2; ++call) {
    auto [result, err] = Create(source, 1, 2, 3, 4);
    EXPECT_EQ(result, kNotReached);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message().rfind(kDiskPrefix, 0), 0u) << err.message();
    EXPECT_NE(err.message().find(" -- or from memory: the loader image is damaged: "), std::string::npos)
        << err.message();
  }
  EXPECT_EQ(source.MemoryModuleForTesting(), nullptr);
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST_F(Selection, WithoutAnInstalledLoaderTheImageServesAndIsLoadedOnce) {
  LoaderSource source(memory_image_, L"loader_absent");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kMemoryResult);
  const MemoryModule* module = source.MemoryModuleForTesting();
  ASSERT_NE(module, nullptr);
  FARPROC argument = module->Export("FakeArgument");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(FakeArgument(argument, i), static_cast<std::uintptr_t>(i) + 1)
        << "argument " << i;  // unchanged, in order
  }
  auto [again, again_err] = Create(source, 5, 6, 7, 8);
  EXPECT_FALSE(again_err);
  EXPECT_EQ(again, kMemoryResult);
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST_F(Selection, AnInstalledLoaderWithTheEntryServesWithoutTheImage) {
  LoaderSource source(memory_image_, L"loader_fake_disk");
  auto [result, err] = Create(source, 11, 12, 13, 14);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kDiskResult);
  EXPECT_EQ(source.MemoryLoadAttempts(), 0);
  FARPROC argument = ::GetProcAddress(::GetModuleHandleW(L"loader_fake_disk.dll"), "FakeArgument");
  ASSERT_NE(argument, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FakeArgument(argument, i), 11u + i);
}

TEST_F(Selection, AnInstalledLoaderWithoutTheEntryStaysLoadedAndTheImageServes) {
  LoaderSource source(memory_image_, L"loader_helper");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kMemoryResult);
  EXPECT_NE(::GetModuleHandleW(L"loader_helper.dll"), nullptr);
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST_F(Selection, AFailingHresultIsTheResultWordNotAnError) {
  for (const wchar_t* library : {L"loader_absent", L"loader_fake_disk"}) {
    LoaderSource source(memory_image_, library);
    auto [result, err] = Create(source, 0xBAD, 0, 0, 0);
    EXPECT_FALSE(err) << err.message();
    EXPECT_EQ(static_cast<std::int32_t>(result), static_cast<std::int32_t>(0x80004005u));
  }
}

TEST_F(Selection, AFailedImageLoadIsKeptWrappedAndNeverRetried) {
  Bytes broken = ReadBesideExe("loader_sample.dll");
  // Import a library that does not exist.
  std::string from = "loader_helper.dll", to = "loader_hexxer.dll";
  auto it = std::search(broken.begin(), broken.end(), from.begin(), from.end());
  ASSERT_NE(it, broken.end());
  std::copy(to.begin(), to.end(), it);

  LoaderSource source(broken, L"loader_absent");
  const std::string disk_text = w32::ErrorText(ERROR_MOD_NOT_FOUND);
  const std::string memory_text =
      R"(could not load module "loader_hexxer.dll" that the image imports: )" + w32::ErrorText(ERROR_MOD_NOT_FOUND);
  auto [result, err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(result, kNotReached);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), kDiskPrefix + disk_text + " -- or from memory: " + memory_text);
  Error memory_error = err.unwrap();
  EXPECT_EQ(memory_error.message(), memory_text);
  EXPECT_EQ(memory_error.code(), static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(memory_error.unwrap());  // the disk error is carried as text only

  auto [again, again_err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(again, kNotReached);
  ASSERT_TRUE(again_err);
  EXPECT_EQ(again_err.message(), err.message());
  EXPECT_TRUE(again_err.is(memory_error));  // the same kept error, not a new attempt
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);

  // loadFromMemory itself: its own disk text, the kept in-memory error.
  Error direct = source.loadFromMemory(Error("disk says no"));
  EXPECT_EQ(direct.message(), kDiskPrefix + "disk says no -- or from memory: " + memory_text);
  EXPECT_TRUE(direct.is(memory_error));
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

// A thread-local layout the loader cannot serve is an in-memory failure like
// any other: wrapped with the disk error, kept, never retried.
TEST_F(Selection, AnImageWhoseThreadDataCannotBeServedIsAWrappedFailure) {
  const Bytes big = ReadBesideExe("loader_thread_data_big.dll");
  ASSERT_GT(big.size(), 1000u);
  LoaderSource source(big, L"loader_absent");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(result, kNotReached);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind(kDiskPrefix + w32::ErrorText(ERROR_MOD_NOT_FOUND) +
                                    " -- or from memory: in-memory load: the image's thread-local data (",
                                0),
            0u)
      << err.message();
  EXPECT_EQ(err.unwrap().message().rfind("in-memory load: ", 0), 0u);
  EXPECT_EQ(source.MemoryModuleForTesting(), nullptr);
  auto [again, again_err] = Create(source, 1, 2, 3, 4);
  EXPECT_TRUE(again_err.is(err.unwrap()));
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST_F(Selection, TheDiskErrorNamesTheMissingEntry) {
  Bytes not_an_image(64, 0);
  LoaderSource source(not_an_image, L"loader_helper");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(result, kNotReached);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(),
            kDiskPrefix + "Failed to find CreateCoreWebView2EnvironmentWithOptions procedure in loader_helper: " +
                w32::ErrorText(ERROR_PROC_NOT_FOUND) + " -- or from memory: invalid PE image: no MZ signature");
}

TEST_F(Selection, AnImageWithoutTheEntryIsAFailureNotACallToNowhere) {
  Bytes sample = ReadBesideExe("loader_sample.dll");  // loads fine, exports something else
  LoaderSource source(sample, L"loader_absent");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(result, kNotReached);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.unwrap().message(), "the loader image does not export CreateCoreWebView2EnvironmentWithOptions");
}

TEST_F(Selection, ConcurrentFirstCallsShareOneImageLoad) {
  LoaderSource source(memory_image_, L"loader_absent");
  std::vector<std::thread> threads;
  std::vector<std::uintptr_t> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = Create(source, i, 0, 0, 0).value; });
  }
  for (std::thread& t : threads) t.join();
  for (std::uintptr_t r : results) EXPECT_EQ(r, kMemoryResult);
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

// A temporary folder, removed with its files afterwards.
class TempFolder {
 public:
  explicit TempFolder(const wchar_t* tag) {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"tarnwick-loader-" + tag + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    for (const std::wstring& f : files_) ::DeleteFileW(f.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) ::RemoveDirectoryW(it->c_str());
    ::RemoveDirectoryW(path_.c_str());
  }
  std::wstring Folder(const wchar_t* name) {
    std::wstring f = path_ + name + L"\\";
    ::CreateDirectoryW(f.c_str(), nullptr);
    folders_.push_back(f);
    return f;
  }
  // Copies a file from beside the test program into `folder` as `name`.
  void Put(const std::wstring& folder, const wchar_t* from, const wchar_t* name) {
    std::wstring target = folder + name;
    ASSERT_TRUE(::CopyFileW((ExeFolder() + from).c_str(), target.c_str(), FALSE)) << ::GetLastError();
    files_.push_back(target);
  }
  void Track(const std::wstring& file) { files_.push_back(file); }

 private:
  std::wstring path_;
  std::vector<std::wstring> files_;
  std::vector<std::wstring> folders_;
};

TEST_F(Selection, ALoaderPlantedInTheCurrentFolderIsIgnored) {
  TempFolder temp(L"planted");
  std::wstring planted = temp.Folder(L"cwd");
  temp.Put(planted, L"loader_fake_disk.dll", L"loader_planted.dll");
  wchar_t previous[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(::SetCurrentDirectoryW(planted.c_str()));
  LoaderSource source(memory_image_, L"loader_planted");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  // The standard search would have found it there: the test means something.
  HMODULE unsafe = ::LoadLibraryW(L"loader_planted");
  ::SetCurrentDirectoryW(previous);
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(result, kMemoryResult);
  EXPECT_NE(unsafe, nullptr);
  if (unsafe) ::FreeLibrary(unsafe);
}

// Runs the probe with the given working folder; returns its output.
std::string RunProbe(const std::wstring& exe, const std::wstring& cwd, const wchar_t* mode, DWORD& exit_code) {
  tarnwick::testing::ChildProcess probe;
  if (!probe.Start(exe, mode, {}, cwd)) return "CreateProcess failed: " + std::to_string(::GetLastError());
  tarnwick::testing::ChildResult result = probe.Wait(60000);
  exit_code = result.exit_code;
  return result.stderr_text;
}

// What the embedded Microsoft loader gives where no runtime is installed: a
// failing HRESULT and no error. The disk stand-in gives 0001d15c.
bool FromEmbeddedImage(const std::string& line) {
  return line.rfind("result=8", 0) == 0 && line.find("error=\r") != std::string::npos;
}

TEST(SelectionLayout, WhereTheProgramLooksForWebView2Loader) {
  struct Layout {
    const char* name;
    const wchar_t* beside_exe;  // copied beside the probe as WebView2Loader.dll, or null
    const wchar_t* in_cwd;      // planted in the working folder as WebView2Loader.dll, or null
    const wchar_t* mode;
    bool first_from_disk, second_from_disk;
    const char* disk_result = "0001d15c";  // what the copy beside the program answers
  };
  const Layout layouts[] = {
      {"none anywhere", nullptr, nullptr, L"once", false, false},
      {"beside the program", L"loader_fake_disk.dll", nullptr, L"once", true, true},
      {"beside the program without the entry", L"loader_helper.dll", nullptr, L"once", false, false},
      {"planted in the working folder", nullptr, L"loader_fake_disk.dll", L"once", false, false},
      {"installed after a first in-memory call", nullptr, nullptr, L"late", false, true},
      {"the simulated runtime beside the program", L"..\\edge\\WebView2SimRuntime.dll", nullptr, L"once", true, true,
       "00000000"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    TempFolder temp(L"layout");
    std::wstring exe_folder = temp.Folder(L"exe");
    std::wstring cwd = temp.Folder(L"cwd");
    temp.Put(exe_folder, L"loader_selection_probe.exe", L"probe.exe");
    if (layout.beside_exe) temp.Put(exe_folder, layout.beside_exe, L"WebView2Loader.dll");
    if (layout.in_cwd) temp.Put(cwd, layout.in_cwd, L"WebView2Loader.dll");
    if (std::wstring(layout.mode) == L"late") {
      temp.Put(exe_folder, L"loader_fake_disk.dll", L"late.src");
      temp.Track(exe_folder + L"WebView2Loader.dll");
    }
    DWORD exit_code = 99;
    std::string output = RunProbe(exe_folder + L"probe.exe", cwd, layout.mode, exit_code);
    EXPECT_EQ(exit_code, 0u) << output;
    std::size_t newline = output.find('\n');
    ASSERT_NE(newline, std::string::npos) << output;
    std::string first = output.substr(0, newline + 1), second = output.substr(newline + 1);
    const std::string disk_line = std::string("result=") + layout.disk_result + " attempts=0 error=\r\n";
    if (layout.first_from_disk) {
      EXPECT_EQ(first, disk_line);
    } else {
      EXPECT_TRUE(FromEmbeddedImage(first)) << output;
      EXPECT_NE(first.find("attempts=1"), std::string::npos) << output;
    }
    if (layout.second_from_disk) {
      EXPECT_EQ(second.substr(0, 16), std::string("result=") + layout.disk_result + " ") << output;
    } else {
      EXPECT_TRUE(FromEmbeddedImage(second)) << output;
    }
    EXPECT_EQ(second.find("attempts=2"), std::string::npos) << output;  // never loaded twice
  }
}

TEST(EmbeddedImage, MicrosoftsLoaderRunsFromMemory) {
  const PackedImage packed = EmbeddedLoaderImage();
  auto [expanded, expand_error] = ExpandImage(packed);
  ASSERT_FALSE(expand_error) << expand_error.message();
  std::span<const std::uint8_t> image = expanded.Bytes();
  ASSERT_GT(image.size(), 100000u);
  // Carried packed: smaller than it runs.
  EXPECT_LT(packed.lznt1.size(), image.size());
  auto [module, err] = MemoryModule::LoadPacked(packed);
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(module->MappedInPlace());
  for (const char* name :
       {"CompareBrowserVersions", "CreateCoreWebView2Environment", "CreateCoreWebView2EnvironmentWithOptions",
        "GetAvailableCoreWebView2BrowserVersionString"}) {
    EXPECT_TRUE(module->Export(name)) << name;
  }
  // Its thread-local template (8 bytes: the CRT's marker, then the epoch of
  // thread-safe statics at offset 4) is what this thread's block holds where
  // the image's code reads it.
  auto [parsed, parse_error] = pe::Parse(image);
  ASSERT_FALSE(parse_error);
  ASSERT_EQ(parsed.tls.BlockSize(), 8u);
  const std::uint8_t* stored = image.data() + *parsed.FileOffset(parsed.tls.template_rva, 8);
  EXPECT_EQ(std::memcmp(tarnwick_test::ProgramThreadBlock(), stored, 8), 0);
  std::uint32_t index = 0xFFFFFFFF;
  std::memcpy(&index, reinterpret_cast<const void*>(module->Base() + parsed.tls.index_rva), 4);
  EXPECT_EQ(index, _tls_index);
  // Each page ends with the protection the system loader leaves it with,
  // the image's own changes included: its start-up makes its table of
  // function pointers (.fptable, writable in the section table) read-only.
  // The system maps writable sections copy-on-write, which is what our
  // private pages' read-write stands for.
  const std::wstring copy = ExeFolder() + L"microsoft-loader-expanded.dll";
  {
    HANDLE file = ::CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr));
    ::CloseHandle(file);
  }
  HMODULE system_mapped = ::LoadLibraryExW(copy.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(system_mapped, nullptr) << ::GetLastError();
  auto as_private = [](DWORD protection) -> DWORD {
    if (protection == PAGE_WRITECOPY) return PAGE_READWRITE;
    if (protection == PAGE_EXECUTE_WRITECOPY) return PAGE_EXECUTE_READWRITE;
    return protection;
  };
  int differing_from_the_section_table = 0;
  for (std::uint32_t rva = 0; rva < parsed.size_of_image; rva += pe::kPageSize) {
    MEMORY_BASIC_INFORMATION ours{}, system{};
    ASSERT_NE(::VirtualQuery(reinterpret_cast<const void*>(module->Base() + rva), &ours, sizeof ours), 0u);
    ASSERT_NE(::VirtualQuery(reinterpret_cast<const std::uint8_t*>(system_mapped) + rva, &system, sizeof system), 0u);
    EXPECT_EQ(ours.Protect, as_private(system.Protect)) << "page at rva 0x" << std::hex << rva;
    for (const pe::Section& s : parsed.sections) {
      if (rva >= s.virtual_address && rva < s.virtual_address + pe::PageRoundedSize(s.mapped_size) &&
          (s.characteristics & pe::kSectionWrite) != 0 && ours.Protect == PAGE_READONLY) {
        ++differing_from_the_section_table;
      }
    }
  }
  EXPECT_EQ(differing_from_the_section_table, 1) << "the image's own read-only page of function pointers";
  ::FreeLibrary(system_mapped);
  ::DeleteFileW(copy.c_str());
  FakeHandler handler;
  const std::wstring profile = ExeFolder() + L"profile-unused";
  auto entry = reinterpret_cast<CreateEnvironmentEntry>(
      reinterpret_cast<void*>(module->Export("CreateCoreWebView2EnvironmentWithOptions")));
  ASSERT_NE(entry, nullptr);
  const HRESULT call = entry(nullptr, profile.c_str(), nullptr, &handler);
  // No runtime is installed here: the system's "file not found" as an
  // HRESULT, not a crash.
  EXPECT_EQ(static_cast<std::uint32_t>(call), 0x80070002u) << std::hex << call;
  EXPECT_EQ(handler.invoked.load(), 0);
  (void)module.release();  // stays mapped, as in the program
}

}  // namespace
}  // namespace webview2::webviewloader
