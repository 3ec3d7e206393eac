// What each build of the program carries as its loader image. The test
// builds define the image in an object of their own, ahead of the loader
// library; that the linker then leaves Microsoft's image out is what the
// memory rows of the other tests rely on, so it is checked on the bytes.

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
  return std::search(program.begin(), program.end(),
                     std::boyer_moore_horspool_searcher(image.begin(), image.end())) != program.end();
}

TEST(LoaderImage, EachBuildCarriesItsOwnImageAndNoOther) {
  const std::string microsoft = ReadAll(BuildFile(TARNWICK_E2E_MICROSOFT_LOADER));
  const std::string simulated = ReadAll(BuildFile(TARNWICK_E2E_SIMULATED_LOADER));
  const std::string cut_short = ReadAll(BuildFile(TARNWICK_E2E_CUT_IMAGE));
  ASSERT_GT(microsoft.size(), 100000u);
  ASSERT_GT(simulated.size(), 100000u);
  ASSERT_EQ(cut_short.size(), 4096u);
  ASSERT_EQ(simulated.compare(0, cut_short.size(), cut_short), 0) << "the unusable image is the runtime cut short";

  const std::string product = ReadAll(ProgramFile(Program::kProduct));
  EXPECT_TRUE(Carries(product, microsoft));
  EXPECT_FALSE(Carries(product, simulated));

  const std::string memory_runtime = ReadAll(ProgramFile(Program::kMemoryRuntime));
  EXPECT_TRUE(Carries(memory_runtime, simulated));
  EXPECT_FALSE(Carries(memory_runtime, microsoft));

  const std::string memory_unusable = ReadAll(ProgramFile(Program::kMemoryUnusable));
  EXPECT_TRUE(Carries(memory_unusable, cut_short));
  EXPECT_FALSE(Carries(memory_unusable, microsoft));
  // The cut image is the runtime's first page: only its rest tells them apart.
  EXPECT_FALSE(Carries(memory_unusable, simulated));
}

}  // namespace
}  // namespace tarnwick::testing
