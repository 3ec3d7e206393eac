/*
 * Computes the host window's size, position, style bits and size limits from the arguments alone,
 * keeping no state between calls.
 */
#include "webview2/window_geometry.h"

namespace webview2 {

w32::Point windowSizeOrDefault(std::uintptr_t width, std::uintptr_t height) {
  return {static_cast<std::int32_t>(width == 0 ? 640 : width),
          static_cast<std::int32_t>(height == 0 ? 480 : height)};
}

w32::Point centeredOrigin(w32::Point screen, w32::Point size) {
  const auto half = [](std::int32_t extent, std::int32_t length) {
    std::uintptr_t difference = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(extent)) -
                                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(length));
    // With 64-bit words, extent 800 and length 1001 differ by -201; the unsigned shift clears the
    // top bit, but the cut to 32 bits drops it, leaving -101.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(difference >> 1));
  };
  return {half(screen.X, size.X), half(screen.Y, size.Y)};
}

w32::Point windowOrigin(bool center, w32::Point screen, w32::Point size) {
  if (!center) return {kUseDefaultPosition, kUseDefaultPosition};
  return centeredOrigin(screen, size);
}

std::uint32_t styleForHint(std::uint32_t style, Hint hint) {
  return hint == HintFixed ? (style & ~kResizingStyleBits) : (style | kResizingStyleBits);
}

void applySizeLimits(w32::MinMaxInfo& info, w32::Point minsz, w32::Point maxsz) {
  if (maxsz.X > 0 && maxsz.Y > 0) {
    // The first field bounds the maximised window, the second bounds dragging. Skipped fields keep
    // the values Windows filled in.
    info.PtMaxSize = maxsz;
    info.PtMaxTrackSize = maxsz;
  }
  if (minsz.X > 0 && minsz.Y > 0) {
    info.PtMinTrackSize = minsz;
  }
}

}  // namespace webview2
