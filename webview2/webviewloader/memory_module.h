#pragma once

// The in-memory DLL loader: maps an x64 DLL image held in a byte array into
// the process the way the system loader maps a file, so that the program can
// carry a DLL inside itself. Windows only.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "webview2/base/error.h"
#include "webview2/webviewloader/embedded_image.h"
#include "webview2/webviewloader/pe_image.h"
#include "webview2/webviewloader/thread_data.h"

namespace webview2::webviewloader {

// How the mapper obtains the memory for an image: `preferred` is the address
// it needs (an image without relocations) or null for anywhere. Returns null
// on failure with the thread's last-error set. Replaceable so that tests can
// make the allocation fail.
using ImageAllocator = void* (*)(void* preferred, std::size_t size);
void* AllocateImage(void* preferred, std::size_t size);

class MemoryModule {
 public:
  // Maps the image: sections, base relocations, its thread-local data (the
  // program's reserved region, see thread_data.h), imports bound through the
  // system loader from the program's folder and the system folder, the
  // function table for exception unwinding, page protections; then runs its
  // TLS callbacks and entry point for process attach. Nothing is mapped when
  // the image fails its check, and none of its code runs when any step fails.
  static Result<std::unique_ptr<MemoryModule>> Load(std::span<const std::uint8_t> image,
                                                    ImageAllocator allocate = AllocateImage);

  // The same for a packed image (packed_image.h), expanded straight into the
  // memory it will run in and laid out there, so that its pages are written
  // once. An image that cannot be laid out in place (no relocations, larger
  // in memory than the memory taken, sections stored out of order or beyond
  // their addresses) is copied out and mapped as Load maps it.
  static Result<std::unique_ptr<MemoryModule>> LoadPacked(const PackedImage& packed,
                                                          ImageAllocator allocate = AllocateImage);

  // For tests: whether the image was laid out where it was expanded.
  bool MappedInPlace() const noexcept { return mapped_in_place_; }

  MemoryModule(const MemoryModule&) = delete;
  MemoryModule& operator=(const MemoryModule&) = delete;
  // Detaches the image (entry point and TLS callbacks with process detach)
  // and releases its memory and the libraries it imported.
  ~MemoryModule();

  // The address of the export of that name, or null when the image does not
  // export it; the caller casts it to the function's own type. A forwarded export ("Library.Name") is looked up through
  // the system loader with the same search as the imports; each library is
  // loaded once per module.
  FARPROC Export(std::string_view name) const;

  std::uintptr_t Base() const noexcept { return reinterpret_cast<std::uintptr_t>(base_); }
  std::uint64_t PreferredBase() const noexcept { return image_.image_base; }

 private:
  MemoryModule() = default;
  Error LeaseThreadData();
  static Result<std::unique_ptr<MemoryModule>> Finish(std::unique_ptr<MemoryModule> module);
  Error Map(std::span<const std::uint8_t> file, ImageAllocator allocate);
  bool LayOutInPlace(std::size_t taken) noexcept;
  Error Fixup();
  Error BindImports();
  Error Protect();
  Error Attach();
  void Release() noexcept;

  pe::Image image_;
  std::uint8_t* base_ = nullptr;
  bool function_table_added_ = false;
  bool mapped_in_place_ = false;
  bool attached_ = false;
  ThreadDataLease thread_data_;
  std::vector<HMODULE> imported_;  // released in reverse order
  mutable std::mutex forwarded_mutex_;
  // Libraries loaded for forwarded exports, by the name the forwarder gives.
  mutable std::vector<std::pair<std::string, HMODULE>> forwarded_;
};

}  // namespace webview2::webviewloader
