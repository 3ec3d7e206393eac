#pragma once

// Where WebView2's environment-creation entry point comes from: an installed
// WebView2Loader.dll when one beside the program passes the judgement
// (microsoft_signature.h: Microsoft's signature, for the program) or one is
// in the system folder, else the loader image the program carries, mapped
// from memory.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <WebView2.h>
#include "webview2/base/error.h"
#include "webview2/webviewloader/embedded_image.h"
#include "webview2/webviewloader/memory_module.h"
#include "webview2/webviewloader/microsoft_signature.h"

namespace webview2::webviewloader {

inline constexpr char kEntryName[] = "CreateCoreWebView2EnvironmentWithOptions";

// The entry point as WebView2.h publishes it, for the installed DLL and the
// mapped image alike.
using CreateEnvironmentEntry = decltype(&::CreateCoreWebView2EnvironmentWithOptions);

// What one call of the entry point gave: its HRESULT when it was reached, or
// why neither source could give it.
using EntryCall = Result<HRESULT>;

// The state behind the choice of source. The process uses one instance for
// its whole life; tests make their own with other images and library names.
class LoaderSource {
 public:
  // `image`: the in-memory loader image, as it lies in a file or packed; its
  // bytes must outlive the instance. A packed image is expanded by the
  // in-memory load, into the memory it is mapped in.
  // `library_name`: the installed loader's name, without folder or extension.
  // `judge`: what a file of that name beside the program must pass before it
  // is loaded.
  explicit LoaderSource(std::span<const std::uint8_t> image, std::wstring library_name = L"WebView2Loader",
                        BesideLoaderJudge judge = SignedByMicrosoft);
  explicit LoaderSource(PackedImage image, std::wstring library_name = L"WebView2Loader",
                        BesideLoaderJudge judge = SignedByMicrosoft);
  LoaderSource(const LoaderSource&) = delete;
  LoaderSource& operator=(const LoaderSource&) = delete;

  // Calls the entry point, the installed loader first on every call: the
  // file beside the program is opened without write or delete sharing,
  // judged through that handle and, when it passes, loaded while the handle
  // is still held, so that nobody can change or replace it in between; one
  // that fails is never mapped, and its refusal is logged once. Gives
  // the entry's HRESULT and no error when it was reached, whatever it
  // returned; the load failure when neither source gave the entry point.
  EntryCall CreateCoreWebView2EnvironmentWithOptions(
      PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* environment_options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completion_handler);

  // Runs the once-only in-memory load and returns this call's outcome: no
  // error, or the kept in-memory failure wrapped in a message that also
  // carries `disk_error`'s text.
  Error loadFromMemory(const Error& disk_error);

  // For tests: how often the image was handed to the in-memory loader, and
  // the mapped module (null until a successful load).
  int MemoryLoadAttempts() const noexcept { return memory_load_attempts_.load(); }
  const MemoryModule* MemoryModuleForTesting() const noexcept;

 private:
  // The installed loader's entry, or the disk error.
  Result<CreateEnvironmentEntry> installedEntry();
  // The installed loader, loaded: beside the program when it passes the
  // judgement, else from the system folder; or why neither.
  Result<HMODULE> loadInstalled();

  const std::span<const std::uint8_t> image_;
  const std::optional<PackedImage> packed_;
  const std::wstring library_name_;
  const BesideLoaderJudge judge_;
  std::atomic<bool> refusal_logged_{false};

  std::mutex handle_mutex_;
  std::atomic<HMODULE> handle_{nullptr};
  std::mutex entry_mutex_;
  std::atomic<CreateEnvironmentEntry> entry_{nullptr};

  std::once_flag memory_once_;
  std::atomic<int> memory_load_attempts_{0};
  std::atomic<bool> memory_settled_{false};      // the once-only load has finished
  std::unique_ptr<MemoryModule> memory_module_;  // written once, under memory_once_
  Error memory_error_;
  CreateEnvironmentEntry memory_entry_ = nullptr;
};

// The process-wide source, with the embedded loader image. Never destroyed:
// the loaded library and the mapped image stay for the life of the process.
LoaderSource& ProcessLoaderSource();

// The process-wide operation the browser embedding calls.
EntryCall CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completion_handler);

}  // namespace webview2::webviewloader
