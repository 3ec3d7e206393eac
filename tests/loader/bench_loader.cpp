// Loading WebView2's loader image from memory against the system loader
// loading the same file from disk, in the same run. Not a test: prints
// figures and their ratio.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "webview2/webviewloader/embedded_image.h"
#include "webview2/webviewloader/memory_module.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace loader = webview2::webviewloader;

double MicrosecondsPer(int rounds, Clock::duration total) {
  return std::chrono::duration<double, std::micro>(total).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  std::span<const std::uint8_t> image = loader::EmbeddedLoaderImage();

  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"tarnwick-bench-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring path = folder + L"\\WebView2Loader.dll";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !::WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr)) {
    std::fprintf(stderr, "bench_loader: cannot write %ls\n", path.c_str());
    return 1;
  }
  ::CloseHandle(file);

  // One of each first, so that neither side pays for a cold file cache.
  HMODULE warm = ::LoadLibraryW(path.c_str());
  if (warm == nullptr) {
    std::fprintf(stderr, "bench_loader: LoadLibrary failed: %lu\n", ::GetLastError());
    return 1;
  }
  ::FreeLibrary(warm);
  {
    auto [module, err] = loader::MemoryModule::Load(image);
    if (err) {
      std::fprintf(stderr, "bench_loader: %s\n", err.message().c_str());
      return 1;
    }
  }

  Clock::time_point start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    HMODULE module = ::LoadLibraryW(path.c_str());
    if (module == nullptr) return 1;
    ::FreeLibrary(module);
  }
  double disk = MicrosecondsPer(rounds, Clock::now() - start);

  start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto [module, err] = loader::MemoryModule::Load(image);
    if (err) return 1;
  }
  double memory = MicrosecondsPer(rounds, Clock::now() - start);

  std::printf("WebView2Loader.dll (%zu bytes), %d loads and unloads each\n", image.size(), rounds);
  std::printf("LoadLibrary from disk (floor): %.1f us per load\n", disk);
  std::printf("in-memory load:                %.1f us per load\n", memory);
  std::printf("ratio in-memory / LoadLibrary: %.2f\n", memory / disk);
  ::DeleteFileW(path.c_str());
  ::RemoveDirectoryW(folder.c_str());
  return 0;
}
