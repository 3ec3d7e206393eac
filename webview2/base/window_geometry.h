#pragma once

// The arithmetic of the host window, kept apart from Win32 so it is tested natively.

#include <cstdint>

#include "webview2/base/hint.h"

namespace webview2 {

// Plain geometry values: the host copies them to and from Windows' POINT, RECT
// and MINMAXINFO where it meets Windows, so this arithmetic needs no Windows
// header and its tests run natively.
struct Point {
  std::int32_t X;
  std::int32_t Y;
};

struct Rect {
  std::int32_t Left;
  std::int32_t Top;
  std::int32_t Right;
  std::int32_t Bottom;
};

// The sizes of MINMAXINFO that the size limits change.
struct TrackSizes {
  Point PtMaxSize;
  Point PtMinTrackSize;
  Point PtMaxTrackSize;
};

inline constexpr std::uint32_t kOverlappedWindowStyle = 0x00CF0000;  // WS_OVERLAPPEDWINDOW
inline constexpr std::uint32_t kResizingStyleBits = 0x00050000;      // WS_THICKFRAME | WS_MAXIMIZEBOX

// Outer size at creation: 0 means 640 wide or 480 high, each on its own.
Point windowSizeOrDefault(std::uintptr_t width, std::uintptr_t height);

// Top-left corner that centres a window of `size` on a screen of `screen`:
// the floor of half the (possibly negative) difference, as Windows reads the
// halved unsigned machine word.
Point centeredOrigin(Point screen, Point size);

// Where CreateWindowExW is asked to put the window: centred on `screen`, or
// CW_USEDEFAULT for both coordinates so that Windows chooses.
inline constexpr std::int32_t kUseDefaultPosition = static_cast<std::int32_t>(0x80000000u);
Point windowOrigin(bool center, Point screen, Point size);

// The window style after SetSize with `hint`: HintFixed clears the sizing frame
// and maximise box, every other hint sets them.
std::uint32_t styleForHint(std::uint32_t style, Hint hint);

// Applies the recorded limits to the sizes Windows proposes in MINMAXINFO. A limit
// applies only when both of its components are positive.
void applySizeLimits(TrackSizes& info, Point minsz, Point maxsz);

// The host's sizes (the window's size at creation, the limits that SetSize
// records) are sizes at 96 DPI, the scale at which a pixel is a pixel; on a
// screen of another scale they are multiplied by dpi / 96 so that the window
// looks the same size to the user.
inline constexpr std::uint32_t kDefaultDpi = 96;

// `length` at `dpi`, rounded to the nearest pixel with halves away from zero
// (as MulDiv rounds), held within 32 bits. A dpi of 0, which Windows reports
// when it cannot tell, counts as 96.
std::int32_t scaleForDpi(std::int32_t length, std::uint32_t dpi);
Point scaleForDpi(Point size, std::uint32_t dpi);

// Where a window created at its 96-DPI size goes once its DPI is known: the
// size scaled and cut to the work area; centred on `screen` as at creation, or
// left where Windows put it (`current`); then moved into the work area where
// it sticks out. An empty work area (Windows gave none) fits nothing. At 96
// DPI, with a window that fits, the answer is `current` itself.
Rect placeWindow(bool center, Point size96, std::uint32_t dpi, Point screen, Rect current, Rect work_area);

// applySizeLimits for limits recorded at 96 DPI, applied at `dpi`. The minimum
// is cut to `area` (the size of the monitor's work area, when positive): a
// minimum larger than the screen would push the window off it again.
void applyScaledSizeLimits(TrackSizes& info, Point minsz, Point maxsz, std::uint32_t dpi, Point area);

// A machine-word size cut to a signed 32-bit component.
inline std::int32_t cutToInt32(std::intptr_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value)));
}

}  // namespace webview2
