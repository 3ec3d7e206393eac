// Thread-local data of images mapped from memory, under Wine: a clang-built
// DLL whose code reads and writes its data through gs:[0x58] and its TLS
// index, as Microsoft's loader image does.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loader/test_files.h"
#include "loader/thread_block.h"
#include "webview2/webviewloader/memory_module.h"

// Loads a test DLL from bytes with MemoryModule and checks that its thread-local data starts from
// the template on each kind of thread, stays private to that thread and leaves the program's own
// data alone. Look runs on the thread under test, calls the DLL's exports to read, write and read
// again, and fills a Sight that ExpectFresh judges. One image at a time can hold the region, so a
// module must be released before the next load can succeed. Refused loads are also checked through
// environment variables that show whether the DLL's code ran.
extern "C" std::uint64_t ProgramThreadCanary();
extern "C" void SetProgramThreadCanary(std::uint64_t value);

namespace webview2::webviewloader {
namespace {

using tarnwick_test::ProgramThreadBlock;
using tarnwick_test::ReadBesideExe;
using Bytes = std::vector<std::uint8_t>;

constexpr int kTemplateValue = 0x5EED;
constexpr std::uint64_t kCanary = 0x0C0FFEE0DDBA11;        // program_thread_data.S
thread_local std::uint64_t program_thread_local = 0x7A11;  // emulated by GCC

const char* const kRanVariables[] = {"TARNWICK_THREAD_DATA_CALLBACK_RAN", "TARNWICK_THREAD_DATA_ENTRY_RAN"};

// The environment belongs to the whole process, so marks of an earlier load would otherwise count
// against a later one. A null value deletes the variable.
void ForgetThatCodeRan() {
  for (const char* name : kRanVariables) ::SetEnvironmentVariableA(name, nullptr);
}
std::string CodeThatRan() {
  std::string ran;
  char value[8];
  for (const char* name : kRanVariables) {
    // The call returns 0 for an absent variable and a nonzero size even when the value does not
    // fit, so eight bytes are enough to test for presence.
    if (::GetEnvironmentVariableA(name, value, sizeof value) != 0) ran += std::string(name) + " ";
  }
  return ran;
}

// What one thread saw of the image's data and of the program's own.
struct Sight {
  int value = 0;
  bool zeroed = false;
  bool inside_own_region = false;
  int after_write = 0;
  std::uint64_t canary_after_write = 0;
  std::uint64_t thread_local_after_write = 0;
};

class ThreadData : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = ReadBesideExe("loader_thread_data.dll");
    ASSERT_GT(file_.size(), 1000u);
  }

  // A failed load is recorded but does not end the test, so callers check the returned pointer
  // before they use it.
  std::unique_ptr<MemoryModule> Load() {
    auto [module, err] = MemoryModule::Load(file_);
    EXPECT_FALSE(err) << err.message();
    // module is a structured binding, which a plain return would try to copy; the unique_ptr has
    // to be moved out explicitly.
    return std::move(module);
  }

  // Runs the export on the calling thread, which decides whose block the DLL sees. A missing
  // export fails the test and yields 0.
  static std::uintptr_t Run(const MemoryModule& module, const char* name, std::uintptr_t word = 0) {
    FARPROC entry = module.Export(name);
    EXPECT_NE(entry, nullptr) << name;
    using Function = std::uintptr_t (*)(std::uintptr_t);
    return entry ? reinterpret_cast<Function>(reinterpret_cast<void*>(entry))(word) : 0;
  }

  // Looks at the image's data on the calling thread, then writes all of it.
  static Sight Look(const MemoryModule& module, int write) {
    Sight s;
    s.value = static_cast<int>(Run(module, "ThreadValue"));
    s.zeroed = Run(module, "ThreadBytesAreZero") == 1;
    const std::uintptr_t address = Run(module, "ThreadValueAddress");
    const auto block = reinterpret_cast<std::uintptr_t>(ProgramThreadBlock());
    s.inside_own_region = address >= block && address < block + ReservedThreadDataSize();
    // The reads above must come before this write, or the template's values would be gone; the
    // canary is read after it, so that damage to the program's own data would show.
    Run(module, "WriteThreadData", static_cast<std::uintptr_t>(write));
    s.after_write = static_cast<int>(Run(module, "ThreadValue"));
    s.canary_after_write = ProgramThreadCanary();
    s.thread_local_after_write = program_thread_local;
    return s;
  }

  static void ExpectFresh(const Sight& s, int wrote, const char* thread) {
    SCOPED_TRACE(thread);
    EXPECT_EQ(s.value, kTemplateValue);
    EXPECT_TRUE(s.zeroed);
    EXPECT_TRUE(s.inside_own_region);
    EXPECT_EQ(s.after_write, wrote);
    EXPECT_EQ(s.canary_after_write, kCanary);
    EXPECT_EQ(s.thread_local_after_write, 0x7A11u);
  }

  Bytes file_;
};

// A thread started before the load, parked until told to look.
class ParkedThread {
 public:
  explicit ParkedThread(std::function<void()> work)
      : thread_([this, work = std::move(work)] {
          while (!go_.load()) std::this_thread::yield();
          work();
        }) {}
  // Storing the flag publishes everything written before it to the waiting thread, and the join
  // makes the results of work readable on return. Call it once: a thread cannot be joined twice.
  void Go() {
    go_.store(true);
    thread_.join();
  }

 private:
  // Declared before thread_ because members are initialised in this order and the new thread reads
  // the flag immediately.
  std::atomic<bool> go_{false};
  std::thread thread_;
};

// The template is copied from the relocated image, as the system copies it:
// a thread-local pointer to the image's own data is right on every thread
// when the image lies elsewhere than its preferred base.
TEST_F(ThreadData, APointerInTheTemplateFollowsTheImageToWhereItLies) {
  auto [parsed, parse_error] = pe::Parse(file_);
  ASSERT_FALSE(parse_error) << parse_error.message();
  // Keeps the preferred base taken, so the image must be moved.
  void* blocker = ::VirtualAlloc(reinterpret_cast<void*>(parsed.image_base), pe::PageRoundedSize(parsed.size_of_image),
                                 MEM_RESERVE, PAGE_NOACCESS);
  std::unique_ptr<MemoryModule> module = Load();
  ASSERT_TRUE(module);
  // Shows that the image really moved; at its preferred base the pointer would be right even
  // without relocation, and the checks below would prove nothing.
  EXPECT_NE(module->Base(), module->PreferredBase());
  EXPECT_EQ(Run(*module, "ThreadPointerIsRelocated"), 1u) << "the loading thread";
  std::uintptr_t later = 0;
  std::thread([&] { later = Run(*module, "ThreadPointerIsRelocated"); }).join();
  EXPECT_EQ(later, 1u) << "a thread started after the load";
  module.reset();
  if (blocker != nullptr) ::VirtualFree(blocker, 0, MEM_RELEASE);
}

TEST_F(ThreadData, EveryThreadGetsItsOwnBlockFromTheTemplate) {
  std::unique_ptr<MemoryModule> module;
  Sight before, after, pool, main;
  // module is still null here; the lambda reads it by reference only after Go, when the load below
  // has finished.
  ParkedThread earlier([&] { before = Look(*module, 0xBEF0); });

  module = Load();
  ASSERT_TRUE(module);
  // This thread writes before the others look, so a block shared between threads would show them
  // 0x1111 instead of 0x5EED.
  main = Look(*module, 0x1111);
  ExpectFresh(main, 0x1111, "the loading thread");

  std::thread([&] { after = Look(*module, 0xAF7E); }).join();
  ExpectFresh(after, 0xAF7E, "a thread started after the load");

  earlier.Go();
  ExpectFresh(before, 0xBEF0, "a thread started before the load");

  // A thread the system starts: the process thread pool.
  struct PoolWork {
    ThreadData* test;
    const MemoryModule* module;
    Sight* sight;
    HANDLE done;
  } work{this, module.get(), &pool, ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ASSERT_NE(work.done, nullptr);
  ASSERT_TRUE(::TrySubmitThreadpoolCallback(
      [](PTP_CALLBACK_INSTANCE, void* context) {
        auto* w = static_cast<PoolWork*>(context);
        *w->sight = Look(*w->module, 0x9001);
        ::SetEvent(w->done);
      },
      &work, nullptr));
  // The callback sets the event after storing its Sight, so pool can be read once this wait
  // succeeds.
  ASSERT_EQ(::WaitForSingleObject(work.done, 10000), WAIT_OBJECT_0);
  ::CloseHandle(work.done);
  ExpectFresh(pool, 0x9001, "a thread-pool thread");

  // None of the other threads' writes reached this thread's block.
  EXPECT_EQ(Run(*module, "ThreadValue"), 0x1111u);
  EXPECT_EQ(ProgramThreadCanary(), kCanary);
}

TEST_F(ThreadData, TheProgramsOwnDataStaysItsOwn) {
  SetProgramThreadCanary(0x1234);
  program_thread_local = 0x7A11;
  auto module = Load();
  ASSERT_TRUE(module);
  Run(*module, "WriteThreadData", 0x4444);
  EXPECT_EQ(ProgramThreadCanary(), 0x1234u);
  // Put back because ExpectFresh compares the canary with kCanary in tests that may run later on
  // this thread.
  SetProgramThreadCanary(kCanary);
  EXPECT_EQ(Run(*module, "ThreadValue"), 0x4444u);
  EXPECT_EQ(Run(*module, "ThreadBytesAreZero"), 0u);
}

TEST_F(ThreadData, TheNextImageStartsFromTheTemplateOnEveryThread) {
  auto first = Load();
  ASSERT_TRUE(first);
  const MemoryModule* first_raw = first.get();
  std::unique_ptr<MemoryModule> second;
  // 0 until the other thread has written through the first image, 1 until this thread has swapped
  // the images, then 2. The other thread stays alive throughout, so the second image meets a
  // thread whose data the first one changed.
  std::atomic<int> phase{0};
  Sight seen;
  std::thread other([&] {
    Run(*first_raw, "WriteThreadData", 0x2222);
    phase.store(1);
    while (phase.load() != 2) std::this_thread::yield();
    if (second) seen = Look(*second, 0x3333);
  });
  while (phase.load() != 1) std::this_thread::yield();
  Run(*first, "WriteThreadData", 0x2222);
  first.reset();

  second = Load();
  // Set even when the load failed, or the other thread would spin forever; it checks second
  // itself.
  phase.store(2);
  other.join();
  // Asserted only after the join, since returning with a joinable thread would terminate the
  // process.
  ASSERT_TRUE(second);
  EXPECT_EQ(Run(*second, "ThreadValue"), static_cast<std::uintptr_t>(kTemplateValue));
  EXPECT_EQ(Run(*second, "ThreadBytesAreZero"), 1u);
  ExpectFresh(seen, 0x3333, "a thread on which the first image wrote");
}

TEST_F(ThreadData, OneImageHoldsTheRegionAtATime) {
  auto first = Load();
  ASSERT_TRUE(first);
  // The first image's own code has left its marks by now; clearing them makes CodeThatRan speak
  // for the second load alone.
  ForgetThatCodeRan();
  auto [second, err] = MemoryModule::Load(file_);
  EXPECT_FALSE(second);
  EXPECT_EQ(err.message(),
            "in-memory load: the program's thread-local region is held by another image mapped from memory "
            "(it serves one at a time)");
  EXPECT_EQ(CodeThatRan(), "");
  first.reset();
  EXPECT_TRUE(Load());
}

TEST_F(ThreadData, WhatCannotBeServedIsRefusedBeforeAnyCodeRuns) {
  // The same DLL stating a 32-byte alignment for its block.
  Bytes aligned = file_;
  {
    auto [image, err] = pe::Parse(file_);
    ASSERT_FALSE(err) << err.message();
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file_.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file_.data() + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    // The directory gives an address in the mapped image, while the patch goes into the raw file,
    // so the address is turned into a file offset first.
    std::optional<std::uint32_t> at = image.FileOffset(entry.VirtualAddress, sizeof(IMAGE_TLS_DIRECTORY64));
    ASSERT_TRUE(at);
    std::uint32_t characteristics = IMAGE_SCN_ALIGN_32BYTES;
    std::memcpy(aligned.data() + *at + offsetof(IMAGE_TLS_DIRECTORY64, Characteristics), &characteristics, 4);
  }
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  const Bytes big = ReadBesideExe("loader_thread_data_big.dll");
  auto [big_image, big_err] = pe::Parse(big);
  ASSERT_FALSE(big_err) << big_err.message();
  ASSERT_GT(big_image.tls.BlockSize(), 4096u);
  const Case cases[] = {
      {"more data than the program reserves", big,
       "in-memory load: the image's thread-local data (" + std::to_string(big_image.tls.BlockSize()) +
           " bytes) does not fit the " + std::to_string(ReservedThreadDataSize()) +
           " bytes the program reserves for it"},
      {"an alignment beyond the blocks'", aligned,
       "in-memory load: the image's thread-local data needs 32 bytes alignment; thread blocks are aligned to 16 "
       "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.file.size(), 1000u);
    ForgetThatCodeRan();
    auto [module, err] = MemoryModule::Load(c.file);
    EXPECT_FALSE(module);
    EXPECT_EQ(err.message(), c.message);
    EXPECT_EQ(CodeThatRan(), "");
  }
  // The region was not taken by the refused images.
  ForgetThatCodeRan();
  auto module = Load();
  ASSERT_TRUE(module);
  // Seeing both marks here shows that the empty results above mean no code ran, not that the DLL
  // never sets them.
  EXPECT_EQ(CodeThatRan(), std::string(kRanVariables[0]) + " " + kRanVariables[1] + " ");
}

}  // namespace
}  // namespace webview2::webviewloader
