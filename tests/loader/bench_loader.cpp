// Loading WebView2's loader image from memory, expanding it included, against
// the system loader loading the same file from disk, in the same run; and
// expanding it with our inflate against the system's own decompressor
// (ntdll's RtlDecompressBuffer) expanding the LZNT1 packing the program
// carried before (tests/loader/lznt1_pack.py), each with the digest check.
// Not a test: prints figures and their ratios.
//
// The two kinds of run alternate, one by one, within every round (which goes
// first alternates too), so that a busy machine or a change of pace part-way
// through weighs on both sides of a round's ratio alike; the figures are the
// minimum and the median of the rounds' ratios, and the ratio of each side's
// best round.
//
//   bench_loader [rounds (41)] [runs of each kind per round (5)]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loader/test_files.h"
#include "webview2/webviewloader/embedded_image.h"
#include "webview2/webviewloader/image_digest.h"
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

// ntdll's RtlDecompressBuffer, which the user-mode headers do not declare.
using DecompressBuffer = LONG(NTAPI*)(USHORT format, PUCHAR uncompressed, ULONG uncompressed_size, PUCHAR compressed,
                                      ULONG compressed_size, PULONG final_size);

// Each round's figure for a side is the median of its runs, so that one run
// the system stalled does not make the round's ratio.
struct Race {
  std::vector<double> first_us, second_us, ratios;  // ratios: second / first

  template <typename First, typename Second>
  bool Run(int rounds, int runs, First first, Second second) {
    for (int round = 0; round < rounds; ++round) {
      std::vector<double> a, b;
      for (int i = 0; i < 2 * runs; ++i) {
        const bool run_first = (round + i) % 2 == 0;
        const Clock::time_point start = Clock::now();
        if (!(run_first ? first() : second())) return false;
        (run_first ? a : b).push_back(Microseconds(Clock::now() - start));
      }
      first_us.push_back(Median(a));
      second_us.push_back(Median(b));
      ratios.push_back(second_us.back() / first_us.back());
    }
    return true;
  }
};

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

  Race load;
  if (!load.Run(
          rounds, loads, [&] { return LoadFromDisk(path); }, [&] { return LoadFromMemory(packed); }))
    return 1;
  const std::vector<double>& disk_us = load.first_us;
  const std::vector<double>& memory_us = load.second_us;
  const std::vector<double>& ratios = load.ratios;

  // The same image as the program carried it before, and the system's
  // decompressor for it.
  std::vector<std::uint8_t> lznt1 = tarnwick_test::ReadBesideExe("packed/WebView2Loader.lznt1");
  static const auto decompress = reinterpret_cast<DecompressBuffer>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlDecompressBuffer")));
  std::vector<std::uint8_t> out(packed.size);
  auto expand_lznt1 = [&] {
    ULONG final_size = 0;
    const LONG status = decompress(COMPRESSION_FORMAT_LZNT1, out.data(), static_cast<ULONG>(out.size()), lznt1.data(),
                                   static_cast<ULONG>(lznt1.size()), &final_size);
    return status >= 0 && final_size == out.size() && loader::ImageDigest(out) == packed.digest;
  };
  auto inflate = [&] {
    const webview2::Error err = loader::ExpandInto(packed, out);
    if (err) std::fprintf(stderr, "bench_loader: %s\n", err.message().c_str());
    return !err;
  };
  if (decompress == nullptr || lznt1.empty() || !expand_lznt1()) {
    std::fprintf(stderr, "bench_loader: packed/WebView2Loader.lznt1 does not expand to the image\n");
    return 1;
  }
  Race expand;
  if (!expand.Run(rounds, loads, expand_lznt1, inflate)) return 1;

  std::printf("WebView2Loader.dll (%zu bytes, carried packed in %zu), %d rounds of %d loads and unloads of each kind\n",
              image.Bytes().size(), packed.deflated.size(), rounds, loads);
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
  std::printf(
      "expanding with the digest check, LZNT1 (%zu bytes) by RtlDecompressBuffer (floor): rounds' medians "
      "%.1f us at least, %.1f us in the middle\n",
      lznt1.size(), Min(expand.first_us), Median(expand.first_us));
  std::printf(
      "expanding with the digest check, deflate (%zu bytes) by our inflate: rounds' medians %.1f us at "
      "least, %.1f us in the middle\n",
      packed.deflated.size(), Min(expand.second_us), Median(expand.second_us));
  std::printf("min ratio inflate / LZNT1 expansion: %.2f\n", Min(expand.ratios));
  std::printf("best rounds' ratio inflate / LZNT1 expansion: %.2f\n", Min(expand.second_us) / Min(expand.first_us));
  std::printf("median ratio inflate / LZNT1 expansion: %.2f\n", Median(expand.ratios));
  ::DeleteFileW(path.c_str());
  ::RemoveDirectoryW(folder.c_str());
  return 0;
}
