// Checks the test environment itself: Wine must see the virtual display at its
// real size, or every window-placement test measures the wrong screen.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Harness, ScreenMatchesTheVirtualDisplay) {
  const char* expected = std::getenv("TARNWICK_SCREEN");
  if (expected == nullptr) GTEST_SKIP() << "not run inside scripts/wine-session.sh";
  std::string actual =
      std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(actual, expected);
}

}  // namespace
