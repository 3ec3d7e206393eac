#include "webview2/webviewloader/thread_data.h"

#include <windows.h>
#if !defined(__GNUC__)
#include <intrin.h>
#endif

#include <cstring>
#include <string>

namespace webview2::webviewloader {
namespace {

#if defined(__MINGW32__)
// The start of the program's thread-local template (mingw-w64's marker, which
// the program's TLS directory points at) and the end of the reserved region,
// both from the object thread_data_region.cmake builds.
extern "C" char program_template_start asm("_tls_start");
extern "C" char reserved_region_end asm("tarnwick_image_thread_data_end");
std::uint8_t* RegionStart() noexcept {
  return reinterpret_cast<std::uint8_t*>(&program_template_start);
}
std::uint32_t RegionSize() noexcept {
  return static_cast<std::uint32_t>(&reserved_region_end - &program_template_start);
}
#else
std::uint8_t* RegionStart() noexcept {
  return nullptr;
}
std::uint32_t RegionSize() noexcept {
  return 0;
}
#endif

// Blocks are allocated from the process heap, whose blocks are 16-byte aligned.
constexpr std::uint32_t kBlockAlignment = 16;

// Every thread the program has been told of, with its block at the program's
// index. Threads register from the program's own TLS callback, on process
// attach (the first thread) and on each thread attach, and leave on thread
// detach, before the system frees their block; so the list only ever holds
// blocks that are alive while the lock is held.
struct KnownThread {
  DWORD id;
  std::uint8_t* block;
  KnownThread* next;
};

SRWLOCK lock = SRWLOCK_INIT;
KnownThread* threads = nullptr;  // guarded by lock
bool lent = false;               // guarded by lock
bool dirty = false;              // an image has owned the region: copies may hold its data

std::uint8_t* CurrentBlock(std::uint32_t index) noexcept {
  // gs:[0x58] is the thread's TLS array (TEB.ThreadLocalStoragePointer), the
  // very word the image's own code reads.
#if defined(__GNUC__)
  std::uint8_t** array;
  asm volatile("movq %%gs:0x58, %0" : "=r"(array));
#else
  auto** array = reinterpret_cast<std::uint8_t**>(__readgsqword(0x58));
#endif
  return array == nullptr ? nullptr : array[index];
}

// The program's TLS directory as the system reads it.
const IMAGE_TLS_DIRECTORY64* ProgramTlsDirectory() noexcept {
  auto* base = reinterpret_cast<const std::uint8_t*>(::GetModuleHandleW(nullptr));
  if (base == nullptr) return nullptr;
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  if (entry.VirtualAddress == 0 || entry.Size < sizeof(IMAGE_TLS_DIRECTORY64)) return nullptr;
  return reinterpret_cast<const IMAGE_TLS_DIRECTORY64*>(base + entry.VirtualAddress);
}

std::uint32_t ProgramIndex() noexcept {
  const IMAGE_TLS_DIRECTORY64* tls = ProgramTlsDirectory();
  if (tls == nullptr || tls->AddressOfIndex == 0) return 0;
  return *reinterpret_cast<const ULONG*>(tls->AddressOfIndex);
}

void Register() noexcept {
  const std::uint32_t size = RegionSize();
  if (size == 0) return;
  std::uint8_t* block = CurrentBlock(ProgramIndex());
  if (block == nullptr) return;
  auto* node = static_cast<KnownThread*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(KnownThread)));
  if (node == nullptr) return;  // an unknown thread makes the next lease after a release fail its read-back
  ::AcquireSRWLockExclusive(&lock);
  // The system copied the template when it made the block; a lease may have
  // rewritten the template meanwhile, so copy again under the lock.
  if (dirty) std::memcpy(block, RegionStart(), size);
  *node = KnownThread{::GetCurrentThreadId(), block, threads};
  threads = node;
  ::ReleaseSRWLockExclusive(&lock);
}

void Unregister() noexcept {
  const DWORD id = ::GetCurrentThreadId();
  KnownThread* gone = nullptr;
  ::AcquireSRWLockExclusive(&lock);
  for (KnownThread** link = &threads; *link != nullptr; link = &(*link)->next) {
    if ((*link)->id == id) {
      gone = *link;
      *link = gone->next;
      break;
    }
  }
  ::ReleaseSRWLockExclusive(&lock);
  if (gone != nullptr) ::HeapFree(::GetProcessHeap(), 0, gone);
}

bool Known(DWORD id, const std::uint8_t* block) noexcept {
  for (const KnownThread* t = threads; t != nullptr; t = t->next) {
    if (t->id == id && t->block == block) return true;
  }
  return false;
}

void NTAPI ThreadDataCallback(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) Register();
  if (reason == DLL_THREAD_DETACH) Unregister();
}

std::string Bytes(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

#if defined(__MINGW32__)
// The program's own TLS callback (the .CRT$XL* entries make up its list).
extern "C" {
extern PIMAGE_TLS_CALLBACK tarnwick_thread_data_callback;
__attribute__((section(".CRT$XLF"), used)) PIMAGE_TLS_CALLBACK tarnwick_thread_data_callback = ThreadDataCallback;
}
#endif

std::uint32_t ReservedThreadDataSize() noexcept {
  return RegionSize();
}

ThreadDataLease& ThreadDataLease::operator=(ThreadDataLease&& other) noexcept {
  if (this != &other) {
    this->~ThreadDataLease();
    held_ = std::exchange(other.held_, false);
    index_ = other.index_;
  }
  return *this;
}

ThreadDataLease::~ThreadDataLease() {
  if (!held_) return;
  ::AcquireSRWLockExclusive(&lock);
  lent = false;
  ::ReleaseSRWLockExclusive(&lock);
  held_ = false;
}

Result<ThreadDataLease> LeaseThreadData(std::span<const std::uint8_t> image_template, std::uint32_t zero_fill,
                                        std::uint32_t alignment) {
  const std::uint32_t size = RegionSize();
  const std::uint64_t needed = std::uint64_t{image_template.size()} + zero_fill;
  if (size == 0) {
    return {ThreadDataLease(), Error("in-memory load: the image has " + Bytes(needed) +
                                     " of thread-local data and the program reserves no thread-local region for it")};
  }
  if (needed > size) {
    return {ThreadDataLease(), Error("in-memory load: the image's thread-local data (" + Bytes(needed) +
                                     ") does not fit the " + Bytes(size) + " the program reserves for it")};
  }
  if (alignment > kBlockAlignment) {
    return {ThreadDataLease(), Error("in-memory load: the image's thread-local data needs " + Bytes(alignment) +
                                     " alignment; thread blocks are aligned to " + Bytes(kBlockAlignment))};
  }
  // The region must open the program's template: the image's code counts its
  // offsets from the start of the block it reaches through the index.
  const IMAGE_TLS_DIRECTORY64* tls = ProgramTlsDirectory();
  const auto start = reinterpret_cast<std::uint64_t>(RegionStart());
  if (tls == nullptr || tls->AddressOfIndex == 0 || tls->StartAddressOfRawData != start ||
      tls->EndAddressOfRawData < start + size) {
    return {ThreadDataLease(), Error("in-memory load: the program's thread-local template does not start with the "
                                     "region reserved for images")};
  }
  const std::uint32_t index = ProgramIndex();

  ::AcquireSRWLockExclusive(&lock);
  if (lent) {
    ::ReleaseSRWLockExclusive(&lock);
    return {ThreadDataLease(), Error("in-memory load: the program's thread-local region is held by another image "
                                     "mapped from memory (it serves one at a time)")};
  }
  // The template first, so that threads the system starts from now on copy
  // the image's block; then every known thread's copy, which may hold the
  // data of an image that held the region before.
  std::uint8_t* region = RegionStart();
  std::memcpy(region, image_template.data(), image_template.size());
  std::memset(region + image_template.size(), 0, size - image_template.size());
  for (KnownThread* t = threads; t != nullptr; t = t->next) std::memcpy(t->block, region, size);
  dirty = true;
  // Read back through the index, as the image's code will.
  const std::uint8_t* mine = CurrentBlock(index);
  const bool served = mine != nullptr && Known(::GetCurrentThreadId(), mine) && std::memcmp(mine, region, size) == 0;
  if (served) lent = true;
  ::ReleaseSRWLockExclusive(&lock);
  if (!served) {
    return {ThreadDataLease(), Error("in-memory load: the calling thread's block at the program's TLS index " +
                                     std::to_string(index) + " does not hold the region the image was given")};
  }
  return {ThreadDataLease(index), Error()};
}

}  // namespace webview2::webviewloader
