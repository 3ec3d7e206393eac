// Loading WebView2's loader image from memory, expanding it included, against
// the system loader loading the same file from disk, in the same run. Not a
// test: prints figures and their ratio.
//
// The two kinds of load alternate, one by one, within every round (which goes
// first alternates too), so that a busy machine or a change of pace part-way
// through weighs on both sides of a round's ratio alike; the figures are the
// minimum and the median of the rounds' ratios, and the ratio of each side's
// best round.
//
//   bench_loader [rounds (41)] [loads of each kind per round (5)]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "webview2/webviewloader/embedded_image.h"
#include "webview2/webviewloader/memory_module.h"
#include "webview2/webviewloader/packed_image.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace loader = webview2::webviewloader;

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

bool LoadFromDisk(const std::wstring& path) {
  HMODULE module = ::LoadLibraryW(path.c_str());
  if (module == nullptr) return false;
  ::FreeLibrary(module);
  return true;
}

// Expanding, mapping and releasing, as the program would.
bool LoadFromMemory(const loader::PackedImage& packed) {
  auto [module, err] = loader::MemoryModule::LoadPacked(packed);
  if (err) {
    std::fprintf(stderr, "bench_loader: %s\n", err.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
  const int loads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const loader::PackedImage packed = loader::EmbeddedLoaderImage();
  auto [image, expand_error] = loader::ExpandImage(packed);
  if (expand_error) {
    std::fprintf(stderr, "bench_loader: %s\n", expand_error.message().c_str());
    return 1;
  }

  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"tarnwick-bench-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring path = folder + L"\\WebView2Loader.dll";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool wrote =
      file != INVALID_HANDLE_VALUE &&
      ::WriteFile(file, image.Bytes().data(), static_cast<DWORD>(image.Bytes().size()), &written, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (!wrote) {
    std::fprintf(stderr, "bench_loader: cannot write %ls\n", path.c_str());
    return 1;
  }

  // One of each first, so that neither side pays for a cold file cache.
  if (!LoadFromDisk(path) || !LoadFromMemory(packed)) {
    std::fprintf(stderr, "bench_loader: the warm-up load failed (LoadLibrary error %lu)\n", ::GetLastError());
    return 1;
  }

  // Each round's figure for a side is the median of its loads, so that one
  // load the system stalled does not make the round's ratio.
  std::vector<double> disk_us, memory_us, ratios;
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> disk, memory;
    for (int i = 0; i < 2 * loads; ++i) {
      const bool from_disk = (round + i) % 2 == 0;
      const Clock::time_point start = Clock::now();
      if (!(from_disk ? LoadFromDisk(path) : LoadFromMemory(packed))) return 1;
      (from_disk ? disk : memory).push_back(Microseconds(Clock::now() - start));
    }
    disk_us.push_back(Median(disk));
    memory_us.push_back(Median(memory));
    ratios.push_back(memory_us.back() / disk_us.back());
  }

  std::printf("WebView2Loader.dll (%zu bytes, carried packed in %zu), %d rounds of %d loads and unloads of each kind\n",
              image.Bytes().size(), packed.lznt1.size(), rounds, loads);
  {
    auto [module, err] = loader::MemoryModule::LoadPacked(packed);
    std::printf("in-memory load lays the image out where it expands it: %s\n",
                !err && module->MappedInPlace() ? "yes" : "no");
  }
  std::printf("LoadLibrary from disk (floor): rounds' medians %.1f us at least, %.1f us in the middle\n", Min(disk_us),
              Median(disk_us));
  std::printf("in-memory load:                rounds' medians %.1f us at least, %.1f us in the middle\n",
              Min(memory_us), Median(memory_us));
  std::printf("min ratio in-memory / LoadLibrary: %.2f\n", Min(ratios));
  // Each side at its least disturbed: on a busy machine the floor's calls to
  // the wineserver wait their turn, the in-memory load makes none.
  std::printf("best rounds' ratio in-memory / LoadLibrary: %.2f\n", Min(memory_us) / Min(disk_us));
  std::printf("median ratio in-memory / LoadLibrary: %.2f\n", Median(ratios));
  ::DeleteFileW(path.c_str());
  ::RemoveDirectoryW(folder.c_str());
  return 0;
}
