// The saved window record: read strictly, and fitted to the monitors there
// are at the next start.

#include "shell/window/window_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using webview2::Rect;

// Compares edge by edge with EXPECT, so one wrong edge does not hide the others. A failure is
// reported at these lines, which is why the table loops set a SCOPED_TRACE with the row's name.
void expectRect(const Rect& actual, const Rect& expected) {
  EXPECT_EQ(actual.Left, expected.Left);
  EXPECT_EQ(actual.Top, expected.Top);
  EXPECT_EQ(actual.Right, expected.Right);
  EXPECT_EQ(actual.Bottom, expected.Bottom);
}

TEST(WindowRecord, WritesOneLineAndReadsItBack) {
  // A maximised window on a monitor left of the main one, so negative coordinates are both written
  // and read. The numbers come out as version, frame, maximised flag, monitor and DPI, each
  // rectangle as left, top, right, bottom.
  SavedWindow saved{{-1800, 40, -200, 1000}, true, {-1920, 0, 0, 1080}, 144};
  const std::string text = formatSavedWindow(saved);
  EXPECT_EQ(text, "tarnwick-window 1 -1800 40 -200 1000 1 -1920 0 0 1080 144\n");
  const auto read = parseSavedWindow(text);
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(read.has_value());
  expectRect(read->Frame, saved.Frame);
  EXPECT_TRUE(read->Maximized);
  expectRect(read->Monitor, saved.Monitor);
  EXPECT_EQ(read->Dpi, 144u);
  EXPECT_TRUE(parseSavedWindow("tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 96").has_value())
      << "the final line feed may be missing";
}

TEST(WindowRecord, RefusesAnythingElse) {
  // Most rows are the valid record 10 20 1010 720 0 0 0 1920 1080 96 with one thing spoilt, so
  // that a refusal has one cause. The rows with a NUL pass a length to std::string: without it the
  // text would end at the first NUL, and "a NUL inside" would turn into the valid record.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"binary", std::string("\0\xff\xfe\x01", 4)},
      {"another version", "tarnwick-window 2 10 20 1010 720 0 0 0 1920 1080 96\n"},
      {"another header", "window 1 10 20 1010 720 0 0 0 1920 1080 96\n"},
      {"a field missing", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080\n"},
      {"a field too many", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 96 7\n"},
      {"cut off in a number", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 10"},
      {"two spaces", "tarnwick-window 1 10  20 1010 720 0 0 0 1920 1080 96\n"},
      {"a plus sign", "tarnwick-window 1 +10 20 1010 720 0 0 0 1920 1080 96\n"},
      {"a fraction", "tarnwick-window 1 10.5 20 1010 720 0 0 0 1920 1080 96\n"},
      {"letters", "tarnwick-window 1 ten 20 1010 720 0 0 0 1920 1080 96\n"},
      {"a tab", "tarnwick-window 1\t10 20 1010 720 0 0 0 1920 1080 96\n"},
      {"carriage return", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 96\r\n"},
      {"two lines", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 96\n\n"},
      {"a NUL inside", std::string("tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 96\0", 53)},
      {"maximised neither 0 nor 1", "tarnwick-window 1 10 20 1010 720 2 0 0 1920 1080 96\n"},
      {"an empty frame", "tarnwick-window 1 10 20 10 720 0 0 0 1920 1080 96\n"},
      {"an inverted frame", "tarnwick-window 1 1010 720 10 20 0 0 0 1920 1080 96\n"},
      {"an inverted monitor", "tarnwick-window 1 10 20 1010 720 0 1920 1080 0 0 96\n"},
      {"a coordinate past any screen", "tarnwick-window 1 10 20 1010 5000000 0 0 0 1920 1080 96\n"},
      {"beyond 64 bits", "tarnwick-window 1 99999999999999999999 20 1010 720 0 0 0 1920 1080 96\n"},
      {"a frame wider than any screen", "tarnwick-window 1 -500000 20 500000 720 0 0 0 1920 1080 96\n"},
      {"DPI 0", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 0\n"},
      {"DPI too high", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 9600\n"},
      {"DPI negative", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 -96\n"},
      {"too long", "tarnwick-window 1 10 20 1010 720 0 0 0 1920 1080 96" + std::string(300, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parseSavedWindow(c.text).has_value());
  }
}

// GetWindowPlacement's workspace frame back in screen coordinates, each
// monitor with its own docked taskbar.
TEST(WindowRecord, TakesTheWorkspaceFrameOnTheMonitorItIsOn) {
  // A MonitorNow holds the monitor's rectangle, its work area and its DPI. The way back to the
  // screen adds the work area's top-left corner minus the monitor's, so a taskbar at the left or
  // top shifts the frame, while one at the bottom leaves that corner, and with it the frame, in
  // place.
  const Rect main_monitor{0, 0, 1920, 1080};
  const Rect left_monitor{-1920, 0, 0, 1080};
  const Rect right_monitor{1920, -200, 3840, 880};
  const MonitorNow main_bottom{main_monitor, {0, 0, 1920, 1040}, 96};  // taskbar at the bottom
  const MonitorNow main_left{main_monitor, {48, 0, 1920, 1080}, 96};   // taskbar at the left
  const MonitorNow left_top{left_monitor, {-1920, 40, 0, 1080}, 96};   // taskbar at the top
  const MonitorNow left_left{left_monitor, {-1860, 0, 0, 1080}, 96};   // taskbar at the left
  const MonitorNow left_bare{left_monitor, left_monitor, 96};
  // The shift here is 1980 - 1920 = 60 across and -160 - (-200) = 40 down, and the 144 DPI does
  // not scale it: a frame at 2000, -150 goes to 2060, -110.
  const MonitorNow right_top_left{right_monitor, {1980, -160, 3840, 880}, 144};  // both
  // The frame across two monitors has 1000 of its 1200 pixels of width on the left one, so it
  // takes that monitor's 40 down and not the main one's 48 across.
  const struct {
    const char* name;
    Rect workspace;
    std::vector<MonitorNow> monitors;
    Rect screen;
  } cases[] = {
      {"taskbar at the bottom: no shift", {100, 50, 1300, 850}, {main_bottom, left_bare}, {100, 50, 1300, 850}},
      {"main monitor's taskbar at the left", {100, 50, 1300, 850}, {main_left, left_bare}, {148, 50, 1348, 850}},
      {"second monitor's taskbar at the top", {-1800, 0, -300, 960}, {main_bottom, left_top}, {-1800, 40, -300, 1000}},
      {"second monitor's taskbar at the left",
       {-1860, 40, -360, 1000},
       {main_bottom, left_left},
       {-1800, 40, -300, 1000}},
      {"on the second monitor, the main one's taskbar at the left",
       {-1800, 40, -300, 1000},
       {main_left, left_bare},
       {-1800, 40, -300, 1000}},
      {"above the main monitor's top, both bars",
       {2000, -150, 3000, 500},
       {main_left, right_top_left},
       {2060, -110, 3060, 540}},
      {"across two monitors: the one with most of it",
       {-1000, 0, 200, 800},
       {main_left, left_top},
       {-1000, 40, 200, 840}},
      {"on no monitor: unshifted", {5000, 5000, 5100, 5100}, {main_left, left_top}, {5000, 5000, 5100, 5100}},
      {"no monitors", {100, 50, 1300, 850}, {}, {100, 50, 1300, 850}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRect(screenFrameFromWorkspace(c.workspace, c.monitors), c.screen);
  }
}

// A saved frame is used only if a monitor present now has the same rectangle as the one saved with
// it; a larger monitor in the same place does not count, even though the frame would fit. The
// frame is then adjusted for a changed DPI, the minimum size and the work area. One that lies
// wholly outside its monitor is given up, not moved in.
TEST(WindowRecord, FitsTheMonitorsThereAreNow) {
  const Rect left_monitor{-1920, 0, 0, 1080};
  const Rect main_monitor{0, 0, 1920, 1080};
  const Rect main_work{0, 0, 1920, 1040};  // a taskbar at the bottom
  const std::vector<MonitorNow> two_at_96 = {{main_monitor, main_work, 96}, {left_monitor, left_monitor, 96}};
  // A frame below this size grows to the right and down: 400 by 300 at 100, 50 keeps that corner
  // and ends at 1080, 730.
  const webview2::Point minimum{980, 680};
  // Partly off: 1200 by 800 fits the 1920 by 1040 work area, so left becomes 1920 - 1200 = 720 and
  // top 1040 - 800 = 240. From 96 to 144 DPI position and size grow by half, to 1800 by 1200 at
  // left 150; the height is cut to 1040 and left falls back to 1920 - 1800 = 120. From 192 to 96
  // DPI they halve, to 750 by 450 at 100, 50, and the minimum then makes that 980 by 680.
  const struct {
    const char* name;
    SavedWindow saved;
    std::vector<MonitorNow> monitors;
    std::optional<RestoredWindow> expected;
  } cases[] = {
      {"the same place",
       {{100, 50, 1300, 850}, false, main_monitor, 96},
       two_at_96,
       RestoredWindow{{100, 50, 1300, 850}, false}},
      {"maximised keeps its restored frame",
       {{100, 50, 1300, 850}, true, main_monitor, 96},
       two_at_96,
       RestoredWindow{{100, 50, 1300, 850}, true}},
      {"on the second monitor",
       {{-1800, 40, -300, 1000}, false, left_monitor, 96},
       two_at_96,
       RestoredWindow{{-1800, 40, -300, 1000}, false}},
      {"the monitor is gone",
       {{-1800, 40, -300, 1000}, false, left_monitor, 96},
       {{main_monitor, main_work, 96}},
       std::nullopt},
      {"the monitor changed resolution",
       {{100, 50, 1300, 850}, false, main_monitor, 96},
       {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 96}},
       std::nullopt},
      {"no monitors", {{100, 50, 1300, 850}, false, main_monitor, 96}, {}, std::nullopt},
      {"wholly off the monitor", {{3000, 50, 4200, 850}, false, main_monitor, 96}, two_at_96, std::nullopt},
      {"partly off is moved in",
       {{1500, 600, 2700, 1400}, false, main_monitor, 96},
       two_at_96,
       RestoredWindow{{720, 240, 1920, 1040}, false}},
      {"larger than the work area is cut",
       {{-10, -10, 2500, 1500}, false, main_monitor, 96},
       two_at_96,
       RestoredWindow{{0, 0, 1920, 1040}, false}},
      {"smaller than the minimum grows",
       {{100, 50, 500, 350}, false, main_monitor, 96},
       two_at_96,
       RestoredWindow{{100, 50, 1080, 730}, false}},
      {"the monitor's scale went up",
       {{100, 50, 1300, 850}, false, main_monitor, 96},
       {{main_monitor, main_work, 144}},
       RestoredWindow{{120, 0, 1920, 1040}, false}},
      {"the monitor's scale went down",
       {{200, 100, 1700, 1000}, false, main_monitor, 192},
       {{main_monitor, main_work, 96}},
       RestoredWindow{{100, 50, 1080, 730}, false}},
      {"a monitor without a work area",
       {{100, 50, 1300, 850}, false, main_monitor, 96},
       {{main_monitor, {0, 0, 0, 0}, 96}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto restored = restoreSavedWindow(c.saved, c.monitors, minimum);
    // Both optionals must agree before either is dereferenced. A disagreement leaves the whole
    // test, so the rows after it do not run.
    ASSERT_EQ(restored.has_value(), c.expected.has_value());
    if (!restored) continue;
    expectRect(restored->Frame, c.expected->Frame);
    EXPECT_EQ(restored->Maximized, c.expected->Maximized);
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The zoom is stored as a whole number of thousandths, rounded to the nearest: two thirds is
// 666.67 and is written as 667, where cutting off would give 666. The rows for 250 and 5000 are
// the ends of the accepted range, both included.
TEST(ZoomRecord, WritesThousandthsAndReadsThemBack) {
  const struct {
    double zoom;
    const char* text;
  } cases[] = {
      {1.25, "tarnwick-zoom 1 1250\n"}, {1.0, "tarnwick-zoom 1 1000\n"},      {0.25, "tarnwick-zoom 1 250\n"},
      {5.0, "tarnwick-zoom 1 5000\n"},  {1.0 / 3.0, "tarnwick-zoom 1 333\n"}, {2.0 / 3.0, "tarnwick-zoom 1 667\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatSavedZoom(c.zoom), c.text);
    // Rounding can lose up to half a thousandth, hence the tolerance: a third comes back as 0.333,
    // about 0.00033 off.
    EXPECT_NEAR(parseSavedZoom(c.text), c.zoom, 0.0005);
  }
  // Compared exactly, since 1100 divided by 1000 gives the same double as the literal 1.1.
  EXPECT_EQ(parseSavedZoom("tarnwick-zoom 1 1100"), 1.1) << "the final line feed may be missing";
}

// parseSavedZoom returns a plain number, so its caller cannot tell a refused record from a saved
// 100%. No row carries the value 1000 for that reason: a record with 1250 that was wrongly
// accepted shows up as 1.25. The values 249 and 5001 lie one step outside the accepted range.
TEST(ZoomRecord, AnythingElseIsAHundredPercent) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"binary", std::string("\0\xff\xfe\x01", 4)},
      {"another version", "tarnwick-zoom 2 1250\n"},
      {"the window's header", "tarnwick-window 1 1250\n"},
      {"no value", "tarnwick-zoom 1\n"},
      {"two values", "tarnwick-zoom 1 1250 1250\n"},
      {"a fraction", "tarnwick-zoom 1 1.25\n"},
      {"a plus sign", "tarnwick-zoom 1 +1250\n"},
      {"negative", "tarnwick-zoom 1 -1250\n"},
      {"zero", "tarnwick-zoom 1 0\n"},
      {"below 25%", "tarnwick-zoom 1 249\n"},
      {"above 500%", "tarnwick-zoom 1 5001\n"},
      {"beyond 64 bits", "tarnwick-zoom 1 99999999999999999999999\n"},
      {"two spaces", "tarnwick-zoom 1  1250\n"},
      {"carriage return", "tarnwick-zoom 1 1250\r\n"},
      {"two lines", "tarnwick-zoom 1 1250\n\n"},
      {"a NUL inside", std::string("tarnwick-zoom 1 1250\0", 21)},
  };
  for (const auto& c : cases) EXPECT_EQ(parseSavedZoom(c.text), 1.0) << c.name;
}

TEST(ZoomRecord, AZoomThatCouldNotBeReadBackIsWrittenAsAHundredPercent) {
  for (const double zoom : {0.0, -1.0, 0.2, 5.5, std::nan("")}) {
    EXPECT_EQ(formatSavedZoom(zoom), "tarnwick-zoom 1 1000\n") << zoom;
  }
}

}  // namespace
}  // namespace tarnwick
