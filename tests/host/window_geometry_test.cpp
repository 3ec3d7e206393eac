/*
 * Checks the window arithmetic on plain numbers, without making a window, so screens and scales
 * the test machine lacks can be tried. The first tests take the steps one at a time: origin,
 * default size, style bits, limits, cutting to 32 bits and scaling. The last two check the
 * combined results, where sizes given at 96 DPI are scaled first and then fitted to the work area.
 * That order matters, because a size that fits at 96 DPI may not fit once scaled.
 */
#include "webview2/base/window_geometry.h"

#include <gtest/gtest.h>

namespace webview2 {
namespace {

// Negative odd differences tell floor from plain integer division: 1365 - 1440 is -75, whose half
// of -37.5 goes down to -38, where C++ division would give -37.
TEST(WindowGeometry, CentringIsTheFloorOfHalfTheDifference) {
  const struct {
    std::int32_t screen, size, origin;
  } cases[] = {
      {1920, 1440, 240}, {1080, 960, 60}, {1920, 1441, 239}, {1366, 1440, -37},
      {1365, 1440, -38}, {640, 640, 0},   {0, 1, -1},        {1, 0, 0},
  };
  for (const auto& c : cases) {
    Point origin = centeredOrigin({c.screen, c.screen}, {c.size, c.size});
    EXPECT_EQ(origin.X, c.origin) << c.screen << " vs " << c.size;
    EXPECT_EQ(origin.Y, c.origin) << c.screen << " vs " << c.size;
  }
}

TEST(WindowGeometry, UncentredWindowsAskForTheDefaultPosition) {
  Point origin = windowOrigin(false, {1920, 1080}, {1440, 960});
  // This is CW_USEDEFAULT, which lets Windows choose the position. It is the lowest signed 32-bit
  // value, so it is compared as unsigned.
  EXPECT_EQ(static_cast<std::uint32_t>(origin.X), 0x80000000u);
  EXPECT_EQ(static_cast<std::uint32_t>(origin.Y), 0x80000000u);
  origin = windowOrigin(true, {1920, 1080}, {1440, 960});
  EXPECT_EQ(origin.X, 240);
  EXPECT_EQ(origin.Y, 60);
}

// A zero width becomes 640 and a zero height 480, and the other component is kept, even where the
// pair has an odd shape such as 640 x 960.
TEST(WindowGeometry, ZeroSizesDefaultEachOnItsOwn) {
  EXPECT_EQ(windowSizeOrDefault(0, 960).X, 640);
  EXPECT_EQ(windowSizeOrDefault(0, 960).Y, 960);
  EXPECT_EQ(windowSizeOrDefault(1440, 0).X, 1440);
  EXPECT_EQ(windowSizeOrDefault(1440, 0).Y, 480);
}

TEST(WindowGeometry, StyleBitsPerHint) {
  constexpr std::uint32_t kVisible = 0x10000000;
  const std::uint32_t overlapped = kOverlappedWindowStyle | kVisible;
  // 0x00050000 is the sizing frame and the maximise box together. The visible bit is in the input
  // to show that unrelated style bits pass through unchanged.
  EXPECT_EQ(styleForHint(overlapped, HintFixed), overlapped & ~0x00050000u);
  // The two bits are removed first, so these hints must put them back, not merely leave them.
  // Values that name no hint count as resizable as well.
  for (int hint : {0, 2, 3, 4, 100}) {
    EXPECT_EQ(styleForHint(overlapped & ~0x00050000u, static_cast<Hint>(hint)), overlapped) << hint;
  }
}

TEST(WindowGeometry, LimitsNeedBothComponentsPositive) {
  // One structure serves both calls, so a limit that is skipped in the second must still show what
  // the first one wrote.
  TrackSizes info{};
  applySizeLimits(info, {980, 680}, {0, 5});
  EXPECT_EQ(info.PtMinTrackSize.X, 980);
  EXPECT_EQ(info.PtMinTrackSize.Y, 680);
  // The maximum {0, 5} is ignored as a whole, although its height is positive.
  EXPECT_EQ(info.PtMaxTrackSize.X, 0);
  applySizeLimits(info, {-1, 700}, {1600, 1000});
  EXPECT_EQ(info.PtMinTrackSize.X, 980) << "a negative component leaves the minimum alone";
  // A valid maximum goes into both the maximised size and the largest tracking size.
  EXPECT_EQ(info.PtMaxSize.X, 1600);
  EXPECT_EQ(info.PtMaxTrackSize.Y, 1000);
}

TEST(WindowGeometry, SizesAreCutToSigned32Bits) {
  // The low half of the first value is 0x320, which is 800. In the second, all 32 low bits are
  // set, which reads as -1 once signed.
  EXPECT_EQ(cutToInt32(static_cast<std::intptr_t>(0x1'0000'0320LL)), 800);
  EXPECT_EQ(cutToInt32(static_cast<std::intptr_t>(0xFFFF'FFFFLL)), -1);
  EXPECT_EQ(cutToInt32(-5), -5);
}

// The result is length x dpi / 96, with halves rounded away from zero: -1 at 144 is -1.5 and
// becomes -2. A result beyond 32 bits stops at the nearest limit instead of wrapping, as the two
// extreme lengths show at 192.
TEST(WindowGeometry, SizesAtOtherScalesRoundLikeMulDiv) {
  const struct {
    std::int32_t length;
    std::uint32_t dpi;
    std::int32_t scaled;
  } cases[] = {
      {1440, 96, 1440},
      {960, 96, 960},
      {1440, 192, 2880},
      {980, 144, 1470},
      {680, 120, 850},
      {981, 120, 1226},  // 1226.25 rounds down
      {681, 144, 1022},  // 1021.5 rounds away from zero
      {-1, 144, -2},
      {-37, 192, -74},
      {0, 192, 0},
      {1440, 0, 1440},  // unknown scale: as at 96
      {2147483647, 192, 2147483647},
      {-2147483647 - 1, 192, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaleForDpi(c.length, c.dpi), c.scaled) << c.length << " at " << c.dpi;
  }
  const Point size = scaleForDpi(Point{980, 680}, 192);
  EXPECT_EQ(size.X, 1960);
  EXPECT_EQ(size.Y, 1360);
}

// Screens are full-size rectangles from (0, 0); work areas leave room for a
// taskbar where a case needs one.
TEST(WindowGeometry, PlacementScalesCentresAndFitsTheWorkArea) {
  const Point k1080{1920, 1080};
  const Point k2160{3840, 2160};
  const struct {
    const char* what;
    // Centring uses the full screen, not the work area. At 150% the window is 2160 x 1440, so its
    // left is (3840 - 2160) / 2 = 840. With a taskbar on the left, a window that already clears it
    // stays at 240.
    bool center;
    Point size96;
    std::uint32_t dpi;
    Point screen;
    // Only its left and top count, and only when the window is not centred; the size comes from
    // size96. In the case that sticks out, 2880 x 1920 at (600, 500) would end at 2420, so the top
    // moves up by 260 to 240.
    Rect current;  // where the window was created at its 96-DPI size
    // An empty work area means unknown and switches the fitting off, so the origin may be
    // negative: (1920 - 2880) / 2 = -480.
    Rect work;
    Rect placed;
  } cases[] = {
      {"96 DPI, fits: today's figures",
       true,
       {1440, 960},
       96,
       k1080,
       {240, 60, 1680, 1020},
       {0, 0, 1920, 1040},
       {240, 60, 1680, 1020}},
      {"96 DPI on the large screen",
       true,
       {1440, 960},
       96,
       k2160,
       {1200, 600, 2640, 1560},
       {0, 0, 3840, 2160},
       {1200, 600, 2640, 1560}},
      {"200%", true, {1440, 960}, 192, k2160, {1200, 600, 2640, 1560}, {0, 0, 3840, 2160}, {480, 120, 3360, 2040}},
      {"150%", true, {1440, 960}, 144, k2160, {1200, 600, 2640, 1560}, {0, 0, 3840, 2160}, {840, 360, 3000, 1800}},
      {"200% on a 1080 screen: the work area, nothing off it",
       true,
       {1440, 960},
       192,
       k1080,
       {240, 60, 1680, 1020},
       {0, 0, 1920, 1040},
       {0, 0, 1920, 1040}},
      {"96 DPI, a small laptop: cut to the work area, not at -37",
       true,
       {1440, 960},
       96,
       {1366, 768},
       {-37, -96, 1403, 864},
       {0, 0, 1366, 728},
       {0, 0, 1366, 728}},
      {"a taskbar at the top pushes the centred window down",
       true,
       {1400, 1040},
       96,
       k1080,
       {260, 20, 1660, 1060},
       {0, 40, 1920, 1080},
       {260, 40, 1660, 1080}},
      {"a taskbar on the left leaves a window that clears it alone",
       true,
       {1440, 960},
       96,
       k1080,
       {240, 60, 1680, 1020},
       {60, 0, 1920, 1080},
       {240, 60, 1680, 1020}},
      {"uncentred: stays where Windows put it",
       false,
       {1440, 960},
       192,
       k2160,
       {26, 26, 1466, 986},
       {0, 0, 3840, 2160},
       {26, 26, 2906, 1946}},
      {"uncentred and sticking out: moved back in",
       false,
       {1440, 960},
       192,
       k2160,
       {600, 500, 2040, 1460},
       {0, 0, 3840, 2160},
       {600, 240, 3480, 2160}},
      {"no work area known: scaled, not fitted",
       true,
       {1440, 960},
       192,
       k1080,
       {240, 60, 1680, 1020},
       {0, 0, 0, 0},
       {-480, -420, 2400, 1500}},
  };
  for (const auto& c : cases) {
    const Rect r = placeWindow(c.center, c.size96, c.dpi, c.screen, c.current, c.work);
    EXPECT_EQ(r.Left, c.placed.Left) << c.what;
    EXPECT_EQ(r.Top, c.placed.Top) << c.what;
    EXPECT_EQ(r.Right, c.placed.Right) << c.what;
    EXPECT_EQ(r.Bottom, c.placed.Bottom) << c.what;
  }
}

TEST(WindowGeometry, LimitsScaleWithTheWindowAndTheMinimumFitsTheScreen) {
  const struct {
    const char* what;
    Point minsz, maxsz;
    std::uint32_t dpi;
    // The minimum is scaled first and then capped by this area, each component on its own: 1960 x
    // 1360 becomes 1920 x 1040. A zero area sets no cap.
    Point area;
    Point min_track, max_track;  // (7, 7): left as Windows filled it
  } cases[] = {
      {"96 DPI: as recorded", {980, 680}, {0, 0}, 96, {1920, 1040}, {980, 680}, {7, 7}},
      {"200%", {980, 680}, {1600, 1000}, 192, {3840, 2160}, {1960, 1360}, {3200, 2000}},
      {"150%", {980, 680}, {0, 0}, 144, {3840, 2160}, {1470, 1020}, {7, 7}},
      {"200% on a 1080 screen: no larger than the work area",
       {980, 680},
       {0, 0},
       192,
       {1920, 1040},
       {1920, 1040},
       {7, 7}},
      {"work area unknown", {980, 680}, {0, 0}, 192, {0, 0}, {1960, 1360}, {7, 7}},
      {"a zero component still switches the minimum off", {800, 0}, {0, 0}, 192, {1920, 1040}, {7, 7}, {7, 7}},
  };
  for (const auto& c : cases) {
    TrackSizes info{};
    // Seven is no result of any case, so a 7 that survives proves the field was not written. In
    // the last case the positive width of 800 is not applied alone either.
    info.PtMinTrackSize = {7, 7};
    info.PtMaxTrackSize = {7, 7};
    applyScaledSizeLimits(info, c.minsz, c.maxsz, c.dpi, c.area);
    EXPECT_EQ(info.PtMinTrackSize.X, c.min_track.X) << c.what;
    EXPECT_EQ(info.PtMinTrackSize.Y, c.min_track.Y) << c.what;
    EXPECT_EQ(info.PtMaxTrackSize.X, c.max_track.X) << c.what;
    EXPECT_EQ(info.PtMaxTrackSize.Y, c.max_track.Y) << c.what;
  }
}

}  // namespace
}  // namespace webview2
