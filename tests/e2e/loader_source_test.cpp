// What each build of the program carries as its loader image. The test
// builds define the image in an object of their own, ahead of the loader
// library; that the linker then leaves Microsoft's image out is what the
// memory rows of the other tests rely on, so it is checked on the bytes.
// Every build carries its image packed; the system's own decompressor
// (ntdll's RtlDecompressBuffer, as the program uses it) must give back the
// very file the build packed: for the product, the DLL restored from
// Microsoft's package and checked against its pinned SHA-256.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/e2e/app_layout.h"

namespace tarnwick::testing {
namespace {

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Carries(const std::string& program, const std::string& image) {
  return std::search(program.begin(), program.end(), std::boyer_moore_horspool_searcher(image.begin(), image.end())) !=
         program.end();
}

// The bytes the system expands `packed` to, given room for `size`.
std::string Expand(const std::string& packed, std::size_t size) {
  using DecompressBuffer = LONG(NTAPI*)(USHORT, PUCHAR, ULONG, PUCHAR, ULONG, PULONG);
  auto decompress = reinterpret_cast<DecompressBuffer>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlDecompressBuffer")));
  if (decompress == nullptr) return "no RtlDecompressBuffer";
  std::string out(size, '\0');
  std::string in = packed;
  ULONG final_size = 0;
  const LONG status =
      decompress(COMPRESSION_FORMAT_LZNT1, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                 reinterpret_cast<PUCHAR>(in.data()), static_cast<ULONG>(in.size()), &final_size);
  if (status < 0) return "status " + std::to_string(status);
  out.resize(final_size);
  return out;
}

TEST(LoaderImage, EachBuildCarriesItsOwnImagePackedAndNoOther) {
  const std::string microsoft = ReadAll(BuildFile(TARNWICK_E2E_MICROSOFT_LOADER));
  const std::string simulated = ReadAll(BuildFile(TARNWICK_E2E_SIMULATED_LOADER));
  const std::string cut_short = ReadAll(BuildFile(TARNWICK_E2E_CUT_IMAGE));
  ASSERT_GT(microsoft.size(), 100000u);
  ASSERT_GT(simulated.size(), 100000u);
  ASSERT_EQ(cut_short.size(), 4096u);
  ASSERT_EQ(simulated.compare(0, cut_short.size(), cut_short), 0) << "the unusable image is the runtime cut short";

  const std::string microsoft_packed = ReadAll(BuildFile(TARNWICK_E2E_MICROSOFT_PACKED));
  const std::string simulated_packed = ReadAll(BuildFile(TARNWICK_E2E_SIMULATED_PACKED));
  const std::string cut_packed = ReadAll(BuildFile(TARNWICK_E2E_CUT_PACKED));
  EXPECT_LT(microsoft_packed.size(), microsoft.size());
  EXPECT_TRUE(Expand(microsoft_packed, microsoft.size()) == microsoft) << "not Microsoft's loader once expanded";
  EXPECT_TRUE(Expand(simulated_packed, simulated.size()) == simulated);
  EXPECT_TRUE(Expand(cut_packed, cut_short.size()) == cut_short);

  const std::string product = ReadAll(ProgramFile(Program::kProduct));
  EXPECT_TRUE(Carries(product, microsoft_packed));
  EXPECT_FALSE(Carries(product, simulated_packed));
  EXPECT_FALSE(Carries(product, microsoft)) << "the image is carried packed only";

  const std::string memory_runtime = ReadAll(ProgramFile(Program::kMemoryRuntime));
  EXPECT_TRUE(Carries(memory_runtime, simulated_packed));
  EXPECT_FALSE(Carries(memory_runtime, microsoft_packed));

  const std::string memory_unusable = ReadAll(ProgramFile(Program::kMemoryUnusable));
  EXPECT_TRUE(Carries(memory_unusable, cut_packed));
  EXPECT_FALSE(Carries(memory_unusable, microsoft_packed));
  // The cut image is the runtime's first page: only its rest tells them apart.
  EXPECT_FALSE(Carries(memory_unusable, simulated_packed));
}

}  // namespace
}  // namespace tarnwick::testing
