#pragma once

#include <windows.h>

#include <cstdint>

namespace tarnwick {

// The caption's colour, 0xRRGGBB: the title bar, and the window and the
// browser behind the first page, so no white shows before the page draws.
inline constexpr std::uint32_t kCaptionRgb = 0x090806;

// Dark title bar with the app's caption, text and border colours. Runs as the
// host's configure hook, before the window is first shown.
void configureWindowFrame(std::uintptr_t window) noexcept;

// The same steps through another attribute setter, so that the fallbacks can
// be exercised where the system's setter always succeeds or always fails.
using AttributeSetter = HRESULT (*)(HWND window, DWORD attribute, std::uint32_t value) noexcept;
void configureWindowFrameWith(HWND window, AttributeSetter set) noexcept;

}  // namespace tarnwick
