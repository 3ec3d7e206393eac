#pragma once

#include <windows.h>

#include <cstdint>

#include "webview2/w32/w32.h"

namespace tarnwick {

// The Desktop Window Manager's attribute setter, from the system folder only.
extern webview2::w32::SystemDll dwmapi;
extern webview2::w32::Proc<HRESULT(HWND, DWORD, const void*, DWORD)> DwmSetWindowAttribute;

// Sets one window attribute to a fixed-size value and reports the HRESULT.
template <typename Value>
HRESULT setDWMAttribute(HWND window, DWORD attribute, const Value& value) noexcept {
  return DwmSetWindowAttribute(window, attribute, &value, static_cast<DWORD>(sizeof(Value)));
}

// Dark title bar with the app's caption, text and border colours. Runs as the
// host's configure hook, before the window is first shown.
void configureWindowFrame(std::uintptr_t window) noexcept;

// The same steps through another attribute setter, so that the fallbacks can
// be exercised where the system's setter always succeeds or always fails.
using AttributeSetter = HRESULT (*)(HWND window, DWORD attribute, std::uint32_t value) noexcept;
void configureWindowFrameWith(HWND window, AttributeSetter set) noexcept;

}  // namespace tarnwick
