#include "webview2/window_geometry.h"

#include <gtest/gtest.h>

namespace webview2 {
namespace {

TEST(WindowGeometry, CentringIsTheFloorOfHalfTheDifference) {
  const struct {
    std::int32_t screen, size, origin;
  } cases[] = {
      {1920, 1440, 240}, {1080, 960, 60}, {1920, 1441, 239}, {1366, 1440, -37},
      {1365, 1440, -38}, {640, 640, 0},   {0, 1, -1},        {1, 0, 0},
  };
  for (const auto& c : cases) {
    w32::Point origin = centeredOrigin({c.screen, c.screen}, {c.size, c.size});
    EXPECT_EQ(origin.X, c.origin) << c.screen << " vs " << c.size;
    EXPECT_EQ(origin.Y, c.origin) << c.screen << " vs " << c.size;
  }
}

TEST(WindowGeometry, UncentredWindowsAskForTheDefaultPosition) {
  w32::Point origin = windowOrigin(false, {1920, 1080}, {1440, 960});
  EXPECT_EQ(static_cast<std::uint32_t>(origin.X), 0x80000000u);
  EXPECT_EQ(static_cast<std::uint32_t>(origin.Y), 0x80000000u);
  origin = windowOrigin(true, {1920, 1080}, {1440, 960});
  EXPECT_EQ(origin.X, 240);
  EXPECT_EQ(origin.Y, 60);
}

TEST(WindowGeometry, ZeroSizesDefaultEachOnItsOwn) {
  EXPECT_EQ(windowSizeOrDefault(0, 960).X, 640);
  EXPECT_EQ(windowSizeOrDefault(0, 960).Y, 960);
  EXPECT_EQ(windowSizeOrDefault(1440, 0).X, 1440);
  EXPECT_EQ(windowSizeOrDefault(1440, 0).Y, 480);
}

TEST(WindowGeometry, StyleBitsPerHint) {
  constexpr std::uint32_t kVisible = 0x10000000;
  const std::uint32_t overlapped = kOverlappedWindowStyle | kVisible;
  EXPECT_EQ(styleForHint(overlapped, HintFixed), overlapped & ~0x00050000u);
  for (int hint : {0, 2, 3, 4, 100}) {
    EXPECT_EQ(styleForHint(overlapped & ~0x00050000u, static_cast<Hint>(hint)), overlapped) << hint;
  }
}

TEST(WindowGeometry, LimitsNeedBothComponentsPositive) {
  w32::MinMaxInfo info{};
  applySizeLimits(info, {980, 680}, {0, 5});
  EXPECT_EQ(info.PtMinTrackSize.X, 980);
  EXPECT_EQ(info.PtMinTrackSize.Y, 680);
  EXPECT_EQ(info.PtMaxTrackSize.X, 0);
  applySizeLimits(info, {-1, 700}, {1600, 1000});
  EXPECT_EQ(info.PtMinTrackSize.X, 980) << "a negative component leaves the minimum alone";
  EXPECT_EQ(info.PtMaxSize.X, 1600);
  EXPECT_EQ(info.PtMaxTrackSize.Y, 1000);
}

TEST(WindowGeometry, SizesAreCutToSigned32Bits) {
  EXPECT_EQ(cutToInt32(static_cast<std::intptr_t>(0x1'0000'0320LL)), 800);
  EXPECT_EQ(cutToInt32(static_cast<std::intptr_t>(0xFFFF'FFFFLL)), -1);
  EXPECT_EQ(cutToInt32(-5), -5);
}

}  // namespace
}  // namespace webview2
