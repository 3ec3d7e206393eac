#include "webview2/webviewloader/memory_module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "webview2/base/ascii.h"
#include "webview2/base/win32.h"
#include "webview2/webviewloader/packed_image.h"
#include "webview2/webviewloader/quote.h"

namespace webview2::webviewloader {
namespace {

using DllEntry = BOOL(WINAPI*)(HINSTANCE, DWORD, void*);
using TlsCallback = void(NTAPI*)(void*, DWORD, void*);

Error SystemError(DWORD code) {
  return Error::Win32(w32::ErrorText(code), code);
}

// The image's imports and forwarders are looked up where the installed loader
// is: beside the program and in the system folder, never in the current
// folder or on PATH, where anyone who can write a file could plant a library.
constexpr DWORD kLibrarySearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

std::string Hex(std::uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

DWORD SectionProtection(std::uint32_t characteristics) {
  bool execute = (characteristics & pe::kSectionExecute) != 0;
  bool read = (characteristics & pe::kSectionRead) != 0;
  bool write = (characteristics & pe::kSectionWrite) != 0;
  if (execute) return write ? PAGE_EXECUTE_READWRITE : read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
  if (write) return PAGE_READWRITE;
  return read ? PAGE_READONLY : PAGE_NOACCESS;
}

// Adds the load delta the way Windows does for each kind of fix-up.
void ApplyRelocation(std::uint8_t* at, const pe::Relocation& r, std::uint64_t delta) {
  const auto delta32 = static_cast<std::uint32_t>(delta);
  switch (r.kind) {
    case pe::RelocationKind::kDir64: {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      word += delta;
      std::memcpy(at, &word, sizeof word);
      break;
    }
    case pe::RelocationKind::kHighLow: {
      std::uint32_t word;
      std::memcpy(&word, at, sizeof word);
      word += delta32;
      std::memcpy(at, &word, sizeof word);
      break;
    }
    case pe::RelocationKind::kHigh:
    case pe::RelocationKind::kLow:
    case pe::RelocationKind::kHighAdj: {
      std::uint16_t half;
      std::memcpy(&half, at, sizeof half);
      if (r.kind == pe::RelocationKind::kLow) {
        half = static_cast<std::uint16_t>(half + delta32);
      } else if (r.kind == pe::RelocationKind::kHigh) {
        half = static_cast<std::uint16_t>(half + (delta32 >> 16));
      } else {
        std::uint32_t value =
            (std::uint32_t{half} << 16) + static_cast<std::uint32_t>(static_cast<std::int16_t>(r.low));
        value += delta32 + 0x8000;
        half = static_cast<std::uint16_t>(value >> 16);
      }
      std::memcpy(at, &half, sizeof half);
      break;
    }
  }
}

}  // namespace

void* AllocateImage(void* preferred, std::size_t size) {
  return ::VirtualAlloc(preferred, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

Result<std::unique_ptr<MemoryModule>> MemoryModule::Load(std::span<const std::uint8_t> file, ImageAllocator allocate) {
  std::unique_ptr<MemoryModule> module(new MemoryModule());
  auto [image, err] = pe::Parse(file);
  if (err) return {nullptr, err};
  module->image_ = std::move(image);
  if (Error e = module->Map(file, allocate)) return {nullptr, e};
  return Finish(std::move(module));
}

Result<std::unique_ptr<MemoryModule>> MemoryModule::Finish(std::unique_ptr<MemoryModule> module) {
  if (Error e = module->Fixup()) return {nullptr, e};
  if (Error e = module->BindImports()) return {nullptr, e};
  if (Error e = module->Protect()) return {nullptr, e};
  if (Error e = module->Attach()) return {nullptr, e};
  return {std::move(module), Error()};
}

Result<std::unique_ptr<MemoryModule>> MemoryModule::LoadPacked(const PackedImage& packed, ImageAllocator allocate) {
  const std::uint64_t taken = pe::PageRoundedSize(std::max(packed.size, packed.mapped_size));
  if (packed.size == 0) return {nullptr, ExpandInto(packed, {})};  // its error for an empty image
  auto* memory = static_cast<std::uint8_t*>(allocate(nullptr, static_cast<std::size_t>(taken)));
  if (memory == nullptr) {
    DWORD code = ::GetLastError();
    return {nullptr, Error("allocation of " + std::to_string(taken) + " bytes failed", CodeKind::Win32, code)};
  }
  std::unique_ptr<MemoryModule> module(new MemoryModule());
  module->base_ = memory;  // released with the module from here on
  const std::span<const std::uint8_t> file(memory, packed.size);
  if (Error e = ExpandInto(packed, {memory, packed.size})) return {nullptr, e};
  auto [image, err] = pe::Parse(file);
  if (err) return {nullptr, err};
  module->image_ = std::move(image);
  if (!module->LayOutInPlace(static_cast<std::size_t>(taken))) {
    const std::vector<std::uint8_t> copy(file.begin(), file.end());
    module.reset();
    return Load(copy, allocate);
  }
  module->mapped_in_place_ = true;
  return Finish(std::move(module));
}

// The expanded file lies at base_; each section's stored bytes move from
// their file offset up to their address, the last section first, so that
// nothing is overwritten before it has moved; then everything between them
// is cleared, as the system leaves it.
bool MemoryModule::LayOutInPlace(std::size_t taken) noexcept {
  const std::uint64_t mapped = pe::PageRoundedSize(image_.size_of_image);
  if (!image_.relocatable || mapped > taken) return false;
  std::uint64_t stored_end = image_.size_of_headers;
  for (const pe::Section& s : image_.sections) {
    if (s.copy_size == 0) continue;
    if (s.raw_offset < stored_end || s.raw_offset > s.virtual_address) return false;
    stored_end = std::uint64_t{s.raw_offset} + s.copy_size;
  }
  for (auto it = image_.sections.rbegin(); it != image_.sections.rend(); ++it) {
    if (it->copy_size != 0) std::memmove(base_ + it->virtual_address, base_ + it->raw_offset, it->copy_size);
  }
  std::uint64_t cleared_from = image_.size_of_headers;
  for (const pe::Section& s : image_.sections) {
    std::memset(base_ + cleared_from, 0, static_cast<std::size_t>(s.virtual_address - cleared_from));
    cleared_from = std::uint64_t{s.virtual_address} + s.copy_size;
  }
  std::memset(base_ + cleared_from, 0, static_cast<std::size_t>(mapped - cleared_from));
  // A file longer than its image in memory (a certificate table, say) leaves
  // bytes beyond it: they go back to the system.
  if (taken > mapped) ::VirtualFree(base_ + mapped, taken - static_cast<std::size_t>(mapped), MEM_DECOMMIT);
  return true;
}

// An image whose code reads thread-local data through its TLS index gets the
// program's reserved region before any of its code can run. The template is
// taken from the mapped, relocated image, as the system takes it: an
// initialiser that holds an address must point where the image now lies.
Error MemoryModule::LeaseThreadData() {
  const pe::Tls& tls = image_.tls;
  if (!tls.present || tls.index_rva == 0 || tls.BlockSize() == 0) return Error();
  std::span<const std::uint8_t> bytes;
  if (tls.template_size != 0) bytes = std::span<const std::uint8_t>(base_ + tls.template_rva, tls.template_size);
  auto [lease, err] = webviewloader::LeaseThreadData(bytes, tls.zero_fill, tls.alignment);
  if (err) return err;
  thread_data_ = std::move(lease);
  return Error();
}

Error MemoryModule::Map(std::span<const std::uint8_t> file, ImageAllocator allocate) {
  const std::uint64_t size = pe::PageRoundedSize(image_.size_of_image);
  // An image without relocations can only run where it was linked to run;
  // anywhere else its absolute addresses would point into foreign memory.
  if (!image_.relocatable && image_.image_base == 0) {
    return Error("in-memory load: the image has no relocations and its preferred base is 0, where it cannot be placed");
  }
  void* preferred = image_.relocatable ? nullptr : reinterpret_cast<void*>(image_.image_base);
  base_ = static_cast<std::uint8_t*>(allocate(preferred, static_cast<std::size_t>(size)));
  if (base_ == nullptr) {
    DWORD code = ::GetLastError();
    if (!image_.relocatable) {
      return Error("in-memory load: the image has no relocations and its preferred base " + Hex(image_.image_base) +
                       " is not free: " + w32::ErrorText(code),
                   CodeKind::Win32, code);
    }
    return Error("allocation of " + std::to_string(size) + " bytes failed", CodeKind::Win32, code);
  }
  if (!image_.relocatable && base_ != preferred) {
    const std::uint8_t* placed = base_;
    ::VirtualFree(base_, 0, MEM_RELEASE);
    base_ = nullptr;
    return Error("in-memory load: the image has no relocations and was placed at " +
                 Hex(reinterpret_cast<std::uintptr_t>(placed)) + " instead of its preferred base " +
                 Hex(image_.image_base));
  }
  std::memcpy(base_, file.data(), image_.size_of_headers);
  for (const pe::Section& s : image_.sections) {
    if (s.copy_size != 0) std::memcpy(base_ + s.virtual_address, file.data() + s.raw_offset, s.copy_size);
  }
  return Error();
}

// Relocations, thread-local data and the function table, on the laid-out image.
Error MemoryModule::Fixup() {
  const std::uint64_t delta = reinterpret_cast<std::uint64_t>(base_) - image_.image_base;
  if (delta != 0) {
    for (const pe::Relocation& r : image_.relocations) ApplyRelocation(base_ + r.rva, r, delta);
  }
  if (Error e = LeaseThreadData()) return e;
  if (thread_data_) {
    const DWORD index = thread_data_.Index();
    std::memcpy(base_ + image_.tls.index_rva, &index, sizeof index);
  }
  if (image_.exception_count != 0) {
    // Without its function table, an exception raised inside the image could
    // not be unwound and would end the process.
    auto* table = reinterpret_cast<RUNTIME_FUNCTION*>(base_ + image_.exception_rva);
    if (!::RtlAddFunctionTable(table, image_.exception_count, reinterpret_cast<DWORD64>(base_))) {
      return Error("the image's function table could not be registered");
    }
    function_table_added_ = true;
  }
  return Error();
}

Error MemoryModule::BindImports() {
  for (const pe::ImportedModule& imported : image_.imports) {
    HMODULE library = ::LoadLibraryExA(imported.name.c_str(), nullptr, kLibrarySearch);
    if (library == nullptr) {
      DWORD code = ::GetLastError();
      return Error("could not load module " + Quote(imported.name) + " that the image imports: " + w32::ErrorText(code),
                   CodeKind::Win32, code);
    }
    imported_.push_back(library);
    for (const pe::ImportedSymbol& symbol : imported.symbols) {
      FARPROC address = symbol.by_ordinal ? ::GetProcAddress(library, MAKEINTRESOURCEA(symbol.ordinal))
                                          : ::GetProcAddress(library, symbol.name.c_str());
      if (address == nullptr) {
        if (symbol.by_ordinal) {
          return Error("could not resolve ordinal " + std::to_string(symbol.ordinal) + " in module " +
                       Quote(imported.name));
        }
        return Error("could not resolve symbol " + Quote(symbol.name) + " in module " + Quote(imported.name));
      }
      std::memcpy(base_ + symbol.address_rva, &address, sizeof address);
    }
  }
  return Error();
}

Error MemoryModule::Protect() {
  // What each page ends with: the headers read-only, each section its own,
  // pages no section covers as allocated.
  const std::size_t pages = static_cast<std::size_t>(pe::PageRoundedSize(image_.size_of_image) / pe::kPageSize);
  std::vector<DWORD> wanted(pages, PAGE_READWRITE);
  auto fill = [&](std::uint64_t offset, std::uint64_t size, DWORD protection) {
    const std::size_t last = static_cast<std::size_t>(
        std::min<std::uint64_t>(pe::PageRoundedSize(static_cast<std::uint32_t>(offset + size)) / pe::kPageSize, pages));
    for (std::size_t page = static_cast<std::size_t>(offset / pe::kPageSize); page < last; ++page) {
      wanted[page] = protection;
    }
  };
  fill(0, image_.size_of_headers, PAGE_READONLY);
  for (const pe::Section& s : image_.sections) {
    if (s.mapped_size != 0) fill(s.virtual_address, s.mapped_size, SectionProtection(s.characteristics));
  }
  // Changing the protection of pages already written costs the system a TLB
  // invalidation per page when a call changes few pages, and one flush when
  // it changes many; where each invalidation is dear (Wine on a virtual
  // machine: tens of microseconds) that was most of the load. So the whole
  // image first takes, in one call, the protection most of its pages end
  // with; then each run of pages gets its own, which for most of them changes
  // nothing and costs no invalidation, but still fails on memory that is not
  // committed. That first protection is never an executable one: no page may
  // execute that does not end executable.
  DWORD common = PAGE_READWRITE;
  std::size_t common_count = 0;
  for (DWORD candidate : {PAGE_READWRITE, PAGE_READONLY, PAGE_NOACCESS}) {
    const auto count = static_cast<std::size_t>(std::count(wanted.begin(), wanted.end(), candidate));
    if (count > common_count) common = candidate, common_count = count;
  }
  DWORD old = 0;
  if (common != PAGE_READWRITE && !::VirtualProtect(base_, pages * pe::kPageSize, common, &old)) {
    return SystemError(::GetLastError());
  }
  for (std::size_t page = 0; page < pages;) {
    std::size_t end = page + 1;
    while (end < pages && wanted[end] == wanted[page]) ++end;
    if (!::VirtualProtect(base_ + page * pe::kPageSize, (end - page) * pe::kPageSize, wanted[page], &old)) {
      return SystemError(::GetLastError());
    }
    page = end;
  }
  ::FlushInstructionCache(::GetCurrentProcess(), base_, image_.size_of_image);
  return Error();
}

Error MemoryModule::Attach() {
  auto* instance = reinterpret_cast<HINSTANCE>(base_);
  for (std::uint32_t rva : image_.tls.callback_rvas) {
    reinterpret_cast<TlsCallback>(base_ + rva)(instance, DLL_PROCESS_ATTACH, nullptr);
  }
  if (image_.entry_rva == 0) {
    attached_ = true;
    return Error();
  }
  auto entry = reinterpret_cast<DllEntry>(base_ + image_.entry_rva);
  if (!entry(instance, DLL_PROCESS_ATTACH, nullptr)) {
    // As the system loader does when DllMain refuses: detach, then unload.
    entry(instance, DLL_PROCESS_DETACH, nullptr);
    return Error("the image's entry point returned FALSE for process attach");
  }
  attached_ = true;
  return Error();
}

FARPROC MemoryModule::Export(std::string_view name) const {
  const pe::Export* e = image_.FindExport(name);
  if (e == nullptr) return nullptr;
  if (e->forwarder.empty()) return reinterpret_cast<FARPROC>(base_ + e->rva);
  std::size_t dot = e->forwarder.rfind('.');
  std::string library_name = e->forwarder.substr(0, dot) + ".dll";
  std::string target = e->forwarder.substr(dot + 1);
  HMODULE library = nullptr;
  {
    // One reference per library for the module's life, however often its
    // forwarders are looked up.
    std::lock_guard<std::mutex> lock(forwarded_mutex_);
    for (const auto& [name, handle] : forwarded_) {
      if (EqualsIgnoringAsciiCase(name, library_name)) library = handle;
    }
    if (library == nullptr) {
      library = ::LoadLibraryExA(library_name.c_str(), nullptr, kLibrarySearch);
      if (library == nullptr) return nullptr;
      forwarded_.emplace_back(library_name, library);
    }
  }
  FARPROC address = nullptr;
  if (target.size() > 1 && target[0] == '#') {
    unsigned long ordinal = std::strtoul(target.c_str() + 1, nullptr, 10);
    if (ordinal > 0 && ordinal <= 0xFFFF) {
      address = ::GetProcAddress(library, MAKEINTRESOURCEA(static_cast<WORD>(ordinal)));
    }
  } else {
    address = ::GetProcAddress(library, target.c_str());
  }
  return address;
}

MemoryModule::~MemoryModule() {
  Release();
}

void MemoryModule::Release() noexcept {
  if (base_ == nullptr) return;
  auto* instance = reinterpret_cast<HINSTANCE>(base_);
  if (attached_) {
    if (image_.entry_rva != 0) {
      reinterpret_cast<DllEntry>(base_ + image_.entry_rva)(instance, DLL_PROCESS_DETACH, nullptr);
    }
    for (std::uint32_t rva : image_.tls.callback_rvas) {
      reinterpret_cast<TlsCallback>(base_ + rva)(instance, DLL_PROCESS_DETACH, nullptr);
    }
  }
  if (function_table_added_) {
    ::RtlDeleteFunctionTable(reinterpret_cast<RUNTIME_FUNCTION*>(base_ + image_.exception_rva));
  }
  for (const auto& forwarded : forwarded_) ::FreeLibrary(forwarded.second);
  for (auto it = imported_.rbegin(); it != imported_.rend(); ++it) ::FreeLibrary(*it);
  ::VirtualFree(base_, 0, MEM_RELEASE);
  base_ = nullptr;
  thread_data_ = ThreadDataLease();
}

}  // namespace webview2::webviewloader
