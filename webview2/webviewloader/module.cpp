/*
 * Finds the WebView2 environment-creation entry point and forwards calls to it. Each call first
 * asks installedEntry for the entry of a library on disk, and goes to loadFromMemory only when
 * that gives an error. Disk successes are cached in atomics but disk failures are not, so a later
 * call searches again, while the in-memory load runs once and its outcome is kept, good or bad.
 * The free functions at the end route through one process-wide instance.
 */
#include "webview2/webviewloader/module.h"

#include "webview2/base/win32.h"
#include "webview2/webviewloader/embedded_image.h"

namespace webview2::webviewloader {
namespace {

// The installed loader is looked for only beside the program and in the
// system folder: never in the current folder or on PATH, where anyone who can
// write a file could plant a WebView2Loader.dll for the program to run.
constexpr DWORD kInstalledSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

}  // namespace

// Leaves packed_ empty, which is how loadFromMemory knows to hand image_ to Load instead of
// LoadPacked.
LoaderSource::LoaderSource(std::span<const std::uint8_t> image, std::wstring library_name)
    : image_(image), library_name_(std::move(library_name)) {}

LoaderSource::LoaderSource(PackedImage image, std::wstring library_name)
    : packed_(image), library_name_(std::move(library_name)) {}

const MemoryModule* LoaderSource::MemoryModuleForTesting() const noexcept {
  // Pairs with the release store in loadFromMemory, so a thread that never passed through
  // call_once still sees memory_module_ fully written.
  return memory_settled_.load(std::memory_order_acquire) ? memory_module_.get() : nullptr;
}

Result<CreateEnvironmentEntry> LoaderSource::installedEntry() {
  HMODULE handle = handle_.load(std::memory_order_acquire);
  if (handle == nullptr) {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    // Another thread may have loaded the library while this one waited for the lock; without the
    // second look it would be loaded twice.
    handle = handle_.load(std::memory_order_acquire);
    if (handle == nullptr) {
      handle = ::LoadLibraryExW(library_name_.c_str(), nullptr, kInstalledSearch);
      if (handle == nullptr) {
        // handle_ stays null here, so the next call tries the disk again.
        DWORD code = ::GetLastError();
        return {nullptr, Error::Win32(w32::ErrorText(code), code)};
      }
      handle_.store(handle, std::memory_order_release);
    }
  }
  CreateEnvironmentEntry entry = entry_.load(std::memory_order_acquire);
  if (entry == nullptr) {
    std::lock_guard<std::mutex> lock(entry_mutex_);
    entry = entry_.load(std::memory_order_acquire);
    if (entry == nullptr) {
      entry = reinterpret_cast<CreateEnvironmentEntry>(reinterpret_cast<void*>(::GetProcAddress(handle, kEntryName)));
      // A library that loads but lacks the export counts as a disk error too, which sends the
      // caller to the in-memory image; its handle stays cached.
      if (entry == nullptr) {
        DWORD code = ::GetLastError();
        return {nullptr, Error::Win32(std::string("Failed to find ") + kEntryName + " procedure in " +
                                          w32::Utf16PtrToString(library_name_.c_str()) + ": " + w32::ErrorText(code),
                                      code)};
      }
      entry_.store(entry, std::memory_order_release);
    }
  }
  return {entry, Error()};
}

Error LoaderSource::loadFromMemory(const Error& disk_error) {
  // Concurrent callers wait here until the first one finishes, so memory_error_ and memory_entry_
  // can be read below without a lock.
  std::call_once(memory_once_, [this] {
    memory_load_attempts_.fetch_add(1);
    auto loaded = packed_ ? MemoryModule::LoadPacked(*packed_) : MemoryModule::Load(image_);
    memory_module_ = std::move(loaded.value);
    memory_error_ = loaded.err;
    if (!memory_error_) {
      memory_entry_ =
          reinterpret_cast<CreateEnvironmentEntry>(reinterpret_cast<void*>(memory_module_->Export(kEntryName)));
      // Calling a missing entry would jump to address zero; an image without
      // it is as unusable as one that failed to load.
      if (!memory_entry_) memory_error_ = Error(std::string("the loader image does not export ") + kEntryName);
    }
    memory_settled_.store(true, std::memory_order_release);
  });
  if (!memory_error_) return Error();
  return Error("Unable to load WebView2Loader.dll from disk: " + disk_error.message() +
                   " -- or from memory: " + memory_error_.message(),
               memory_error_);
}

EntryCall LoaderSource::CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completion_handler) {
  auto [installed, disk_error] = installedEntry();
  if (!disk_error) {
    return {installed(browser_folder, user_data_folder, environment_options, completion_handler), Error()};
  }
  // E_FAIL here is only a filler beside the error. An installed entry that itself returns E_FAIL
  // gives the same HRESULT with no error and no fallback, so callers must check the error first.
  if (Error err = loadFromMemory(disk_error)) return {E_FAIL, err};
  return {memory_entry_(browser_folder, user_data_folder, environment_options, completion_handler), Error()};
}

LoaderSource& ProcessLoaderSource() {
  static LoaderSource* const source = new LoaderSource(EmbeddedLoaderImage());
  return *source;
}

EntryCall CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completion_handler) {
  return ProcessLoaderSource().CreateCoreWebView2EnvironmentWithOptions(browser_folder, user_data_folder,
                                                                        environment_options, completion_handler);
}

}  // namespace webview2::webviewloader
