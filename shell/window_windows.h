#pragma once

#include <windows.h>

#include <cstdint>

namespace tarnwick {

// Dark title bar with the app's caption, text and border colours. Runs as the
// host's configure hook, before the window is first shown.
void configureWindowFrame(std::uintptr_t window) noexcept;

// The same steps through another attribute setter, so that the fallbacks can
// be exercised where the system's setter always succeeds or always fails.
using AttributeSetter = HRESULT (*)(HWND window, DWORD attribute, std::uint32_t value) noexcept;
void configureWindowFrameWith(HWND window, AttributeSetter set) noexcept;

}  // namespace tarnwick
