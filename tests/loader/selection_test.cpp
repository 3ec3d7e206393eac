#include "webview2/webviewloader/module.h"

#include <gtest/gtest.h>

#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loader/fake_handler.h"
#include "loader/test_files.h"
#include "loader/thread_block.h"
#include "tests/support/child_process.h"
#include "webview2/base/handle.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"
#include "webview2/webviewloader/embedded_image.h"
#include "webview2/webviewloader/microsoft_signature.h"
#include "webview2/webviewloader/packed_image.h"

namespace webview2::webviewloader {
namespace {

using tarnwick_test::ExeFolder;
using tarnwick_test::FakeHandler;
using tarnwick_test::ReadBesideExe;
using Bytes = std::vector<std::uint8_t>;

// The probe prints this word as 0001d15c, which the layout test compares as text, so the two must
// change together.
constexpr std::uintptr_t kDiskResult = 0x1D15C;    // loader_fake_disk
constexpr std::uintptr_t kMemoryResult = 0x2E3E0;  // loader_fake_memory
// A combined failure reads as this prefix, the disk reason, " -- or from memory: " and the
// in-memory reason.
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
  // Going through uint32_t stops sign extension: E_FAIL becomes 0x80004005, not
  // 0xFFFFFFFF80004005, so it can be compared with the constants here.
  return {static_cast<std::uint32_t>(call.value), call.err};
}

// The result when no loader could be called. A loader may return the same number itself, so tests
// look at the error too: set here, empty there.
constexpr std::uintptr_t kNotReached = static_cast<std::uint32_t>(E_FAIL);

// For the rows about where the loader is looked for and what it answers: the
// test DLLs beside the test program are taken unjudged.
Error AnyFile(HANDLE, const wchar_t*) noexcept {
  return Error();
}

// Index 0 to 3 follows the order of the entry point's parameters. The step through void* avoids a
// compiler warning about casting between unrelated function types.
std::uintptr_t FakeArgument(FARPROC argument, int index) {
  return reinterpret_cast<std::uintptr_t (*)(int)>(reinterpret_cast<void*>(argument))(index);
}

// A new fixture is made for each TEST_F, so every test reads its own copy of the plain image.
class Selection : public ::testing::Test {
 protected:
  Bytes memory_image_ = ReadBesideExe("loader_fake_memory.dll");
};

// The fake loader packed by the build as the program's image is.
PackedImage PackedFakeMemory(std::vector<std::uint8_t>& deflated, std::vector<std::uint8_t>& bytes) {
  deflated = ReadBesideExe("packed/loader_fake_memory.deflate");
  bytes = ReadBesideExe("packed/loader_fake_memory.bin");
  const std::vector<std::uint8_t> record = ReadBesideExe("packed/loader_fake_memory.deflate.record");
  unsigned long size = 0, mapped = 0;
  unsigned long long digest = 0;
  EXPECT_EQ(std::sscanf(std::string(record.begin(), record.end()).c_str(), "%lu %llx %lu", &size, &digest, &mapped), 3);
  return {deflated, static_cast<std::uint32_t>(size), digest, static_cast<std::uint32_t>(mapped)};
}

TEST(PackedSelection, APackedImageServesLikeThePlainOne) {
  Bytes deflated, bytes;
  LoaderSource source(PackedFakeMemory(deflated, bytes), L"loader_absent");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kMemoryResult);
  ASSERT_NE(source.MemoryModuleForTesting(), nullptr);
  EXPECT_TRUE(source.MemoryModuleForTesting()->MappedInPlace());
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST(PackedSelection, ADamagedImageGivesBothReasonsOnceAndNeverRuns) {
  Bytes deflated, bytes;
  PackedImage packed = PackedFakeMemory(deflated, bytes);
  deflated[deflated.size() / 2] ^= 0x5A;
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
  // Different arguments show that a later call goes through the module already loaded, not through
  // a remembered answer to the first.
  auto [again, again_err] = Create(source, 5, 6, 7, 8);
  EXPECT_FALSE(again_err);
  EXPECT_EQ(again, kMemoryResult);
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST_F(Selection, AnInstalledLoaderWithTheEntryServesWithoutTheImage) {
  LoaderSource source(memory_image_, L"loader_fake_disk", AnyFile);
  auto [result, err] = Create(source, 11, 12, 13, 14);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kDiskResult);
  EXPECT_EQ(source.MemoryLoadAttempts(), 0);
  FARPROC argument = ::GetProcAddress(::GetModuleHandleW(L"loader_fake_disk.dll"), "FakeArgument");
  ASSERT_NE(argument, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FakeArgument(argument, i), 11u + i);
}

TEST_F(Selection, AnInstalledLoaderWithoutTheEntryStaysLoadedAndTheImageServes) {
  LoaderSource source(memory_image_, L"loader_helper", AnyFile);
  auto [result, err] = Create(source, 1, 2, 3, 4);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kMemoryResult);
  EXPECT_NE(::GetModuleHandleW(L"loader_helper.dll"), nullptr);
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
}

TEST_F(Selection, AFailingHresultIsTheResultWordNotAnError) {
  for (const wchar_t* library : {L"loader_absent", L"loader_fake_disk"}) {
    LoaderSource source(memory_image_, library, AnyFile);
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
  // Both names have 17 characters, so overwriting one with the other moves nothing else in the
  // image.
  std::copy(to.begin(), to.end(), it);

  LoaderSource source(broken, L"loader_absent");
  // The same system text ends both halves of the message: once for the absent loader, once for the
  // absent import.
  const std::string disk_text = w32::ErrorText(ERROR_MOD_NOT_FOUND);
  const std::string memory_text =
      R"(could not load module "loader_hexxer.dll" that the image imports: )" + w32::ErrorText(ERROR_MOD_NOT_FOUND);
  auto [result, err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(result, kNotReached);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), kDiskPrefix + disk_text + " -- or from memory: " + memory_text);
  // The wrapper keeps the in-memory error as an object, so its system code can still be read after
  // one unwrap.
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
  // A missing test DLL would be read as an empty vector and fail for another reason; this stops
  // the test first.
  ASSERT_GT(big.size(), 1000u);
  LoaderSource source(big, L"loader_absent");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(result, kNotReached);
  ASSERT_TRUE(err);
  // The match ends at the bracket, so the figures that follow in the message are left open.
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
  LoaderSource source(not_an_image, L"loader_helper", AnyFile);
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
  // Unwrapping drops the disk half, so this comparison does not depend on the system's error text.
  EXPECT_EQ(err.unwrap().message(), "the loader image does not export CreateCoreWebView2EnvironmentWithOptions");
}

TEST_F(Selection, ConcurrentFirstCallsShareOneImageLoad) {
  LoaderSource source(memory_image_, L"loader_absent");
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes only its own element, so no lock is needed,
  // and the values are read after the joins.
  std::vector<std::uintptr_t> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // i is captured by value because the loop changes it while the threads run. The folders 0 to 7
    // stay clear of 0xBAD, which would give E_FAIL.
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
    // The process id keeps parallel runs apart. Within one run a tag names one folder, so the
    // layout test can reuse its tag only because each round removes the folder first.
    path_ = std::wstring(base) + L"tarnwick-loader-" + tag + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    // RemoveDirectoryW removes only empty folders, hence files first, then subfolders, then the
    // root. A file that was never recorded would keep its folder in place.
    for (const std::wstring& f : files_) ::DeleteFileW(f.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) ::RemoveDirectoryW(it->c_str());
    ::RemoveDirectoryW(path_.c_str());
  }
  std::wstring Folder(const wchar_t* name) {
    std::wstring f = path_ + name + L"\\";
    ::CreateDirectoryW(f.c_str(), nullptr);
    folders_.push_back(f);
    // The trailing backslash is part of the result; Put appends the file name directly.
    return f;
  }
  // Copies a file from beside the test program into `folder` as `name`.
  void Put(const std::wstring& folder, const wchar_t* from, const wchar_t* name) {
    std::wstring target = folder + name;
    // A failed assertion leaves only Put, not the calling test, and the file is then not recorded
    // for removal.
    ASSERT_TRUE(::CopyFileW((ExeFolder() + from).c_str(), target.c_str(), FALSE)) << ::GetLastError();
    files_.push_back(target);
  }
  // For files that something else creates in the folder, such as the copy the probe makes in late
  // mode.
  void Track(const std::wstring& file) { files_.push_back(file); }

 private:
  std::wstring path_;
  std::vector<std::wstring> files_;
  std::vector<std::wstring> folders_;
};

TEST_F(Selection, ALoaderPlantedInTheCurrentFolderIsIgnored) {
  TempFolder temp(L"planted");
  std::wstring planted = temp.Folder(L"cwd");
  // The copy needs a name of its own: loader_fake_disk may already be loaded by another test, and
  // Windows would return that module without searching.
  temp.Put(planted, L"loader_fake_disk.dll", L"loader_planted.dll");
  wchar_t previous[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  // The current folder belongs to the whole process. The checks on the outcome wait until it is
  // restored, since an early exit would leave it changed and Windows will not remove a current
  // folder.
  ASSERT_TRUE(::SetCurrentDirectoryW(planted.c_str()));
  LoaderSource source(memory_image_, L"loader_planted");
  auto [result, err] = Create(source, 1, 2, 3, 4);
  // The standard search would have found it there: the test means something.
  HMODULE unsafe = ::LoadLibraryW(L"loader_planted");
  ::SetCurrentDirectoryW(previous);
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(result, kMemoryResult);
  EXPECT_NE(unsafe, nullptr);
  // Released before temp goes out of scope, because a DLL that is still loaded cannot be deleted.
  if (unsafe) ::FreeLibrary(unsafe);
}

// Runs the probe with the given working folder; returns its output.
std::string RunProbe(const std::wstring& exe, const std::wstring& cwd, const wchar_t* mode, DWORD& exit_code) {
  tarnwick::testing::ChildProcess probe;
  // A failed start leaves exit_code untouched, so the caller's 99, which the probe never returns,
  // makes its check fail.
  if (!probe.Start(exe, mode, {}, cwd)) return "CreateProcess failed: " + std::to_string(::GetLastError());
  tarnwick::testing::ChildResult result = probe.Wait(60000);
  exit_code = result.exit_code;
  return result.stderr_text;
}

// The judgement a WebView2Loader.dll beside the program must pass, on the
// files themselves. Under Wine WinVerifyTrust answers 0 for a signer it does
// not trust (../shared/wine-notes.md); the chain checks refuse it there, as
// WinVerifyTrust itself does on Windows. Wine's root store carries
// Microsoft Root Certificate Authority 2011, so Microsoft's loader passes
// through every step.
TEST(SignerCheck, OnlyMicrosoftsOwnSignaturePasses) {
  struct Case {
    const char* name;
    const wchar_t* file;
    std::vector<std::string> refusals;  // empty: accepted; else its reason has one of these
  };
  const std::string windows_says = "Windows judges its signature invalid (";
  const Case cases[] = {
      {"Microsoft's loader from the package", L"signed\\microsoft.dll", {}},
      {"the same without its signature", L"signed\\microsoft_unsigned.dll", {"it carries no Authenticode signature"}},
      {"the same with a byte changed after signing", L"signed\\microsoft_changed.dll", {windows_says + "0x80096010)"}},
      {"the same re-signed by a certificate that names itself Microsoft Corporation",
       L"signed\\microsoft_resigned.dll",
       {windows_says, "its signer's certificate chain is not trusted (status 0x00000020)"}},
      {"the stand-in, unsigned", L"signed\\fake_unsigned.dll", {"it carries no Authenticode signature"}},
      {"the stand-in, so re-signed",
       L"signed\\fake_resigned.dll",
       {windows_says, "its signer's certificate chain is not trusted (status 0x00000020)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = ExeFolder() + c.file;
    w32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << ::GetLastError();
    const Error verdict = SignedByMicrosoft(file.get(), path.c_str());
    if (c.refusals.empty()) {
      EXPECT_FALSE(verdict) << verdict.message();
      continue;
    }
    ASSERT_TRUE(verdict);
    bool named = false;
    for (const std::string& reason : c.refusals) named = named || verdict.message().rfind(reason, 0) == 0;
    EXPECT_TRUE(named) << verdict.message();
  }
}

// The signer's chain must end at one of Microsoft's roots by its key: a
// certificate the machine trusts, naming itself Microsoft Corporation, passes
// WinVerifyTrust and the chain's trust, and is refused all the same.
TEST(SignerCheck, ATrustedRootThatIsNotMicrosoftsIsRefused) {
  const std::vector<std::uint8_t> certificate = ReadBesideExe("signed\\test_signer.cer");
  ASSERT_FALSE(certificate.empty());
  HCERTSTORE root = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                    CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, L"Root");
  ASSERT_NE(root, nullptr) << ::GetLastError();
  PCCERT_CONTEXT added = nullptr;
  ASSERT_TRUE(::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, certificate.data(),
                                                 static_cast<DWORD>(certificate.size()),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, &added))
      << ::GetLastError();
  BYTE thumbprint[20];
  DWORD thumbprint_size = sizeof thumbprint;
  ASSERT_TRUE(::CertGetCertificateContextProperty(added, CERT_SHA1_HASH_PROP_ID, thumbprint, &thumbprint_size));
  ::CertFreeCertificateContext(added);
  ::CertCloseStore(root, 0);  // written out for the processes that follow

  // A process started now reads the roots with this one among them.
  DWORD exit_code = 99;
  const std::string verdict = RunProbe(ExeFolder() + L"loader_selection_probe.exe", ExeFolder(),
                                       (L"judge " + ExeFolder() + L"signed\\fake_resigned.dll").c_str(), exit_code);

  // Trusted no longer: Wine keeps a root deleted through the store in the
  // registry (wine-notes.md), so the key itself goes.
  std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
  for (BYTE b : thumbprint) {
    wchar_t hex[3];
    std::swprintf(hex, 3, L"%02X", b);
    key += hex;
  }
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());

  EXPECT_EQ(exit_code, 0u) << verdict;
  EXPECT_EQ(verdict, "verdict=its signer's certificate chain does not lead to Microsoft's root\r\n");
}

// What lies beside the program and fails the judgement is never mapped (no code of it runs: the stand-in leaves no
// marker), the image inside serves, and the refusal is logged once however often the loader is asked.
std::vector<std::string>* logged = nullptr;
void Record(std::string_view line, log::LineKind) noexcept {
  if (logged != nullptr) logged->emplace_back(line);
}

class BesideTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    logged = &lines_;
    log::SetLineObserver(Record);
    marker_ = ExeFolder() + L"beside-marker-" + std::to_wstring(::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"TARNWICK_LOADER_MARKER", marker_.c_str());
  }
  void TearDown() override {
    log::SetLineObserver(nullptr);
    logged = nullptr;
    ::SetEnvironmentVariableW(L"TARNWICK_LOADER_MARKER", nullptr);
    for (const wchar_t* copy : {L"-0x1D15C", L"-0x2E3E0"}) ::DeleteFileW((marker_ + copy).c_str());
    for (const std::wstring& f : placed_) ::DeleteFileW(f.c_str());
  }
  // A file from beside the test program, copied there again as `name`.dll.
  void Place(const wchar_t* from, const wchar_t* name) {
    const std::wstring target = ExeFolder() + name + L".dll";
    ASSERT_TRUE(::CopyFileW((ExeFolder() + from).c_str(), target.c_str(), FALSE)) << ::GetLastError();
    placed_.push_back(target);
  }
  // Whether the code of the copy that answers kDiskResult ran.
  bool Marked() const { return ::GetFileAttributesW((marker_ + L"-0x1D15C").c_str()) != INVALID_FILE_ATTRIBUTES; }

  Bytes memory_image_ = ReadBesideExe("loader_fake_memory.dll");
  std::vector<std::string> lines_;
  std::wstring marker_;
  std::vector<std::wstring> placed_;
};

TEST_F(BesideTheProgram, ARefusedFileIsNeverMappedAndItsRefusalLoggedOnce) {
  Place(L"signed\\fake_resigned.dll", L"beside_refused");
  LoaderSource source(memory_image_, L"beside_refused", SignedByMicrosoft);
  for (int call = 0; call < 3; ++call) {
    auto [result, err] = Create(source, 1, 2, 3, 4);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(result, kMemoryResult);
  }
  EXPECT_EQ(::GetModuleHandleW((ExeFolder() + L"beside_refused.dll").c_str()), nullptr);
  EXPECT_FALSE(Marked()) << "the file's code ran";
  EXPECT_EQ(source.MemoryLoadAttempts(), 1);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0],
            "A beside_refused.dll beside loader_selection_tests.exe was ignored: it is not signed by Microsoft");
}

TEST_F(BesideTheProgram, ARefusalIsTheDiskErrorWhenTheImageFailsToo) {
  Place(L"signed\\fake_unsigned.dll", L"beside_unsigned");
  Bytes not_an_image(64, 0);
  LoaderSource source(not_an_image, L"beside_unsigned", SignedByMicrosoft);
  auto [result, err] = Create(source, 1, 2, 3, 4);
  EXPECT_EQ(result, kNotReached);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(),
            kDiskPrefix +
                "the beside_unsigned.dll beside loader_selection_tests.exe is not signed by Microsoft: it "
                "carries no Authenticode signature -- or from memory: invalid PE image: no MZ signature");
  EXPECT_FALSE(Marked());
}

// From the judgement to the load the file is held open without write or
// delete sharing: nobody can change, replace or rename it in between, and
// what is loaded is what was judged. Nothing of it is mapped before.
struct Attempts {
  std::wstring path;
  bool mapped_before = true;
  DWORD write = 0, remove = 0, rename = 0;
} attempts;

Error TryToSwapIt(HANDLE, const wchar_t* path) noexcept {
  attempts.path = path;
  attempts.mapped_before = ::GetModuleHandleW(path) != nullptr;
  HANDLE writer = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  attempts.write = writer == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  attempts.remove = ::DeleteFileW(path) ? 0 : ::GetLastError();
  const std::wstring elsewhere = std::wstring(path) + L".moved";
  attempts.rename = ::MoveFileExW(path, elsewhere.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : ::GetLastError();
  return Error();
}

TEST_F(BesideTheProgram, TheFileJudgedIsTheFileLoaded) {
  Place(L"loader_fake_disk.dll", L"beside_judged");
  LoaderSource source(memory_image_, L"beside_judged", TryToSwapIt);
  auto [result, err] = Create(source, 1, 2, 3, 4);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(result, kDiskResult);
  EXPECT_EQ(attempts.path, ExeFolder() + L"beside_judged.dll");
  EXPECT_FALSE(attempts.mapped_before);
  EXPECT_EQ(attempts.write, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(attempts.remove, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(attempts.rename, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Marked()) << "the judged file is the one that ran";
  EXPECT_NE(::GetModuleHandleW((ExeFolder() + L"beside_judged.dll").c_str()), nullptr);
}

// One call as the probe reports it: "result=<8 hex digits> attempts=<n>
// disk=<0|1> error=<text>", disk=1 when the WebView2Loader.dll beside the
// probe is mapped.
struct ProbeCall {
  std::string result;
  int attempts = -1;
  bool disk = false;
};

std::vector<ProbeCall> ProbeCalls(const std::string& output) {
  std::vector<ProbeCall> calls;
  std::size_t at = 0;
  while ((at = output.find("result=", at)) != std::string::npos) {
    ProbeCall call;
    call.result = output.substr(at + 7, 8);
    const std::size_t attempts = output.find("attempts=", at);
    const std::size_t disk = output.find("disk=", at);
    if (attempts != std::string::npos) call.attempts = std::atoi(output.c_str() + attempts + 9);
    if (disk != std::string::npos) call.disk = output[disk + 5] == '1';
    calls.push_back(call);
    at += 7;
  }
  return calls;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The probe is the program as it ships in this respect: the process-wide
// loader source, whose judgement of a file beside it is Microsoft's
// signature. Where no runtime is installed, Microsoft's loader answers
// 80070002 from the file beside and from the image inside alike: which one
// served is what disk= and the in-memory load count tell.
TEST(SelectionLayout, WhereTheProgramLooksForWebView2Loader) {
  const std::wstring signed_dir = L"signed\\";
  struct Layout {
    const char* name;
    std::wstring beside_exe;  // copied beside the probe as WebView2Loader.dll, or empty
    const wchar_t* in_cwd;    // planted in the working folder as WebView2Loader.dll, or null
    const wchar_t* mode;
    bool first_from_disk, second_from_disk;
    bool ignored = false;  // the probe logs once that the file beside was ignored
  };
  const Layout layouts[] = {
      {"none anywhere", L"", nullptr, L"once", false, false},
      {"Microsoft's loader beside the program", signed_dir + L"microsoft.dll", nullptr, L"once", true, true},
      {"an unsigned loader beside the program", L"loader_fake_disk.dll", nullptr, L"once", false, false, true},
      {"a loader re-signed in Microsoft's name", signed_dir + L"fake_resigned.dll", nullptr, L"once", false, false,
       true},
      {"Microsoft's loader changed after signing", signed_dir + L"microsoft_changed.dll", nullptr, L"once", false,
       false, true},
      {"Microsoft's loader without its signature", signed_dir + L"microsoft_unsigned.dll", nullptr, L"once", false,
       false, true},
      {"an unsigned file without the entry", L"loader_helper.dll", nullptr, L"once", false, false, true},
      {"planted in the working folder", L"", L"loader_fake_disk.dll", L"once", false, false},
      {"Microsoft's installed after a first in-memory call", L"", nullptr, L"late", false, true},
      {"the simulated runtime beside the program", L"..\\edge\\WebView2SimRuntime.dll", nullptr, L"once", false, false,
       true},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    TempFolder temp(L"layout");
    std::wstring exe_folder = temp.Folder(L"exe");
    std::wstring cwd = temp.Folder(L"cwd");
    temp.Put(exe_folder, L"loader_selection_probe.exe", L"probe.exe");
    if (!layout.beside_exe.empty()) temp.Put(exe_folder, layout.beside_exe.c_str(), L"WebView2Loader.dll");
    if (layout.in_cwd) temp.Put(cwd, layout.in_cwd, L"WebView2Loader.dll");
    if (std::wstring(layout.mode) == L"late") {
      temp.Put(exe_folder, (signed_dir + L"microsoft.dll").c_str(), L"late.src");
      temp.Track(exe_folder + L"WebView2Loader.dll");
    }
    DWORD exit_code = 99;
    const std::string output = RunProbe(exe_folder + L"probe.exe", cwd, layout.mode, exit_code);
    EXPECT_EQ(exit_code, 0u) << output;
    const std::vector<ProbeCall> calls = ProbeCalls(output);
    ASSERT_EQ(calls.size(), 2u) << output;
    const bool from_disk[] = {layout.first_from_disk, layout.second_from_disk};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "first call" : "second call");
      EXPECT_EQ(calls[i].result, "80070002") << output;
      EXPECT_EQ(calls[i].disk, from_disk[i]) << output;
    }
    // The image inside is mapped at most once, and only when a call needed it.
    EXPECT_EQ(calls[1].attempts, layout.first_from_disk && layout.second_from_disk ? 0 : 1) << output;
    EXPECT_EQ(Count(output, "beside probe.exe was ignored: it is not signed by Microsoft"), layout.ignored ? 1 : 0)
        << output;
  }
}

TEST(EmbeddedImage, MicrosoftsLoaderRunsFromMemory) {
  const PackedImage packed = EmbeddedLoaderImage();
  auto [expanded, expand_error] = ExpandImage(packed);
  ASSERT_FALSE(expand_error) << expand_error.message();
  std::span<const std::uint8_t> image = expanded.Bytes();
  ASSERT_GT(image.size(), 100000u);
  // Carried packed: smaller than it runs.
  EXPECT_LT(packed.deflated.size(), image.size());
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
