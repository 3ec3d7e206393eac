#pragma once

// The arithmetic of the host window, kept apart from Win32 so it is tested natively.

#include <cstdint>

#include "webview2/w32/records.h"
#include "webview2/webview.h"

namespace webview2 {

inline constexpr std::uint32_t kOverlappedWindowStyle = 0x00CF0000;  // WS_OVERLAPPEDWINDOW
inline constexpr std::uint32_t kResizingStyleBits = 0x00050000;      // WS_THICKFRAME | WS_MAXIMIZEBOX

// Outer size at creation: 0 means 640 wide or 480 high, each on its own.
w32::Point windowSizeOrDefault(std::uintptr_t width, std::uintptr_t height);

// Top-left corner that centres a window of `size` on a screen of `screen`:
// the floor of half the (possibly negative) difference, as Windows reads the
// halved unsigned machine word.
w32::Point centeredOrigin(w32::Point screen, w32::Point size);

// Where CreateWindowExW is asked to put the window: centred on `screen`, or
// CW_USEDEFAULT for both coordinates so that Windows chooses.
inline constexpr std::int32_t kUseDefaultPosition = static_cast<std::int32_t>(0x80000000u);
w32::Point windowOrigin(bool center, w32::Point screen, w32::Point size);

// The window style after SetSize with `hint`: HintFixed clears the sizing frame
// and maximise box, every other hint sets them.
std::uint32_t styleForHint(std::uint32_t style, Hint hint);

// Applies the recorded limits to the MINMAXINFO that Windows passes. A limit
// applies only when both of its components are positive.
void applySizeLimits(w32::MinMaxInfo& info, w32::Point minsz, w32::Point maxsz);

// A machine-word size cut to a signed 32-bit component.
inline std::int32_t cutToInt32(std::intptr_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value)));
}

}  // namespace webview2
