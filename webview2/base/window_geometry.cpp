/*
 * Does the window arithmetic in plain integers: default sizes, centring, style bits, DPI scaling
 * and size limits. Scaling comes first in both larger paths: placeWindow scales the size, cuts it
 * to the work area, then finds an origin, while applyScaledSizeLimits scales both limits before
 * applySizeLimits writes them. The functions share no state.
 */
#include "webview2/base/window_geometry.h"

#include <algorithm>
#include <limits>

namespace webview2 {

Point windowSizeOrDefault(std::uintptr_t width, std::uintptr_t height) {
  return {static_cast<std::int32_t>(width == 0 ? 640 : width), static_cast<std::int32_t>(height == 0 ? 480 : height)};
}

Point centeredOrigin(Point screen, Point size) {
  const auto half = [](std::int32_t extent, std::int32_t length) {
    // The subtraction wraps and the shift is unsigned, so the sign comes back only through the cut
    // to 32 bits. With a 64-bit word, 800 - 1001 = -201 gives low bits that read as -101.
    std::uintptr_t difference = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(extent)) -
                                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(length));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(difference >> 1));
  };
  return {half(screen.X, size.X), half(screen.Y, size.Y)};
}

Point windowOrigin(bool center, Point screen, Point size) {
  if (!center) return {kUseDefaultPosition, kUseDefaultPosition};
  return centeredOrigin(screen, size);
}

std::uint32_t styleForHint(std::uint32_t style, Hint hint) {
  return hint == HintFixed ? (style & ~kResizingStyleBits) : (style | kResizingStyleBits);
}

void applySizeLimits(TrackSizes& info, Point minsz, Point maxsz) {
  // A limit with a zero or negative component leaves the proposed sizes as they were, so {800, 0}
  // changes nothing.
  if (maxsz.X > 0 && maxsz.Y > 0) {
    info.PtMaxSize = maxsz;
    info.PtMaxTrackSize = maxsz;
  }
  if (minsz.X > 0 && minsz.Y > 0) {
    info.PtMinTrackSize = minsz;
  }
}

std::int32_t scaleForDpi(std::int32_t length, std::uint32_t dpi) {
  if (dpi == 0) dpi = kDefaultDpi;
  const std::int64_t product = static_cast<std::int64_t>(length) * dpi;
  const std::int64_t half = kDefaultDpi / 2;
  // Division truncates toward zero, so half the divisor is added with the product's sign: 5 at 144
  // DPI is (720 + 48) / 96 = 8, and -5 gives -8.
  const std::int64_t scaled = (product >= 0 ? product + half : product - half) / kDefaultDpi;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

Point scaleForDpi(Point size, std::uint32_t dpi) {
  return {scaleForDpi(size.X, dpi), scaleForDpi(size.Y, dpi)};
}

Rect placeWindow(bool center, Point size96, std::uint32_t dpi, Point screen, Rect current, Rect work_area) {
  Point size = scaleForDpi(size96, dpi);
  const std::int64_t work_width = static_cast<std::int64_t>(work_area.Right) - work_area.Left;
  const std::int64_t work_height = static_cast<std::int64_t>(work_area.Bottom) - work_area.Top;
  const bool fits_somewhere = work_width > 0 && work_height > 0;
  if (fits_somewhere) {
    size.X = static_cast<std::int32_t>(std::min<std::int64_t>(size.X, work_width));
    size.Y = static_cast<std::int32_t>(std::min<std::int64_t>(size.Y, work_height));
  }
  // Centring needs the size after scaling and cutting; the unscaled size would put the window off
  // centre.
  Point origin = center ? centeredOrigin(screen, size) : Point{current.Left, current.Top};
  if (fits_somewhere) {
    // The size fits now, so after the first move the second cannot undo it.
    const auto inside = [](std::int32_t start, std::int32_t length, std::int32_t low, std::int32_t high) {
      // With a work area from 0 to 1920, an 800 wide window at 1500 would end at 2300, so it moves
      // to 1120.
      if (static_cast<std::int64_t>(start) + length > high) start = high - length;
      return std::max(start, low);
    };
    origin.X = inside(origin.X, size.X, work_area.Left, work_area.Right);
    origin.Y = inside(origin.Y, size.Y, work_area.Top, work_area.Bottom);
  }
  return {origin.X, origin.Y, origin.X + size.X, origin.Y + size.Y};
}

void applyScaledSizeLimits(TrackSizes& info, Point minsz, Point maxsz, std::uint32_t dpi, Point area) {
  Point minimum = scaleForDpi(minsz, dpi);
  if (area.X > 0 && area.Y > 0) {
    // A minimum of 800x600 at 192 DPI becomes 1600x1200; an area of 1366x728 cuts it to 1366x728.
    minimum.X = std::min(minimum.X, area.X);
    minimum.Y = std::min(minimum.Y, area.Y);
  }
  applySizeLimits(info, minimum, scaleForDpi(maxsz, dpi));
}

}  // namespace webview2
