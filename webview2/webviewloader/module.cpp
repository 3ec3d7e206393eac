#include "webview2/webviewloader/module.h"

#include "webview2/base/handle.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"
#include "webview2/webviewloader/embedded_image.h"

namespace webview2::webviewloader {
namespace {

// The installed loader is looked for only beside the program and in the
// system folder: never in the current folder or on PATH, where anyone who can
// write a file could plant a WebView2Loader.dll for the program to run. The
// one beside is loaded by its full path; what it imports comes from the same
// two folders.
constexpr DWORD kInstalledSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// The program's own path; empty when it cannot be read.
std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  while (path.size() <= 32768) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: a larger buffer
  }
  return {};
}

Error SystemError(DWORD code) {
  return Error::Win32(w32::ErrorText(code), code);
}

}  // namespace

LoaderSource::LoaderSource(std::span<const std::uint8_t> image, std::wstring library_name, BesideLoaderJudge judge)
    : image_(image), library_name_(std::move(library_name)), judge_(judge) {}

LoaderSource::LoaderSource(PackedImage image, std::wstring library_name, BesideLoaderJudge judge)
    : packed_(image), library_name_(std::move(library_name)), judge_(judge) {}

// Opening the file first costs a program with nothing beside it one failed
// open, as the search did before; the judgement (and the libraries it needs)
// only comes when a file is there.
Result<HMODULE> LoaderSource::loadInstalled() {
  Error beside_error;
  const std::wstring program = ProgramPath();
  const std::size_t slash = program.find_last_of(L"\\/");
  if (slash != std::wstring::npos) {
    const std::wstring file_name = library_name_ + L".dll";
    const std::wstring path = program.substr(0, slash + 1) + file_name;
    w32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      Error refused = judge_(file.get(), path.c_str());
      if (!refused) {
        HMODULE handle = ::LoadLibraryExW(path.c_str(), nullptr, kInstalledSearch);
        if (handle != nullptr) return {handle, Error()};
        return {nullptr, SystemError(::GetLastError())};
      }
      const std::string beside =
          w32::Utf16PtrToString(file_name.c_str()) + " beside " + w32::Utf16PtrToString(program.c_str() + slash + 1);
      if (!refusal_logged_.exchange(true)) {
        log::Println("A " + beside + " was ignored: it is not signed by Microsoft");
      }
      beside_error = Error("the " + beside + " is not signed by Microsoft: " + refused.message(), refused);
    } else if (const DWORD code = ::GetLastError(); code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      // There, but not to be read as a whole (locked, say): not to be judged,
      // so not to be loaded.
      beside_error = Error("the " + w32::Utf16PtrToString(file_name.c_str()) +
                               " beside the program cannot be read: " + w32::ErrorText(code),
                           CodeKind::Win32, code);
    }
  }
  // Only administrators write to the system folder.
  HMODULE handle = ::LoadLibraryExW(library_name_.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle != nullptr) return {handle, Error()};
  if (beside_error) return {nullptr, beside_error};
  return {nullptr, SystemError(::GetLastError())};
}

const MemoryModule* LoaderSource::MemoryModuleForTesting() const noexcept {
  // Pairs with the release store in loadFromMemory, so a thread that never passed through
  // call_once still sees memory_module_ fully written.
  return memory_settled_.load(std::memory_order_acquire) ? memory_module_.get() : nullptr;
}

Result<CreateEnvironmentEntry> LoaderSource::installedEntry() {
  HMODULE handle = handle_.load(std::memory_order_acquire);
  if (handle == nullptr) {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    handle = handle_.load(std::memory_order_acquire);
    if (handle == nullptr) {
      auto [loaded, err] = loadInstalled();
      if (err) return {nullptr, err};
      handle = loaded;
      handle_.store(handle, std::memory_order_release);
    }
  }
  CreateEnvironmentEntry entry = entry_.load(std::memory_order_acquire);
  if (entry == nullptr) {
    std::lock_guard<std::mutex> lock(entry_mutex_);
    entry = entry_.load(std::memory_order_acquire);
    if (entry == nullptr) {
      entry = reinterpret_cast<CreateEnvironmentEntry>(reinterpret_cast<void*>(::GetProcAddress(handle, kEntryName)));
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
  static LoaderSource* const source =
      new LoaderSource(EmbeddedLoaderImage(), L"WebView2Loader", ProcessBesideLoaderJudge());
  return *source;
}

EntryCall CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completion_handler) {
  return ProcessLoaderSource().CreateCoreWebView2EnvironmentWithOptions(browser_folder, user_data_folder,
                                                                        environment_options, completion_handler);
}

}  // namespace webview2::webviewloader
