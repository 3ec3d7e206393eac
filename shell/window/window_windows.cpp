#include "shell/window/window_windows.h"

#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

constexpr DWORD kUseImmersiveDarkMode = 20;
// The same switch under the number it had before Windows 10 20H1 (unpublished).
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;
constexpr DWORD kBorderColor = 34;
constexpr DWORD kCaptionColor = 35;
constexpr DWORD kTextColor = 36;

// COLORREF words, 0x00BBGGRR.
constexpr std::uint32_t ColorRef(std::uint32_t rgb) {
  return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}
constexpr std::uint32_t kCaption = ColorRef(kCaptionRgb);
static_assert(kCaption == 0x00060809);
constexpr std::uint32_t kText = 0x00F0F3F6;    // #F6F3F0
constexpr std::uint32_t kBorder = 0x00162A4A;  // #4A2A16

// dwmapi.dll is not among the DLLs Windows keeps known, so an import would be
// looked for in the program's folder first; it is taken from the system folder.
using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

HRESULT setDwmAttribute(HWND hwnd, DWORD attribute, std::uint32_t value) noexcept {
  static const auto set = webview2::w32::LateProc<SetWindowAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (set == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return set(hwnd, attribute, &value, sizeof value);
}

}  // namespace

void configureWindowFrameWith(HWND hwnd, AttributeSetter set) noexcept {
  const std::uint32_t on = 1;
  if (FAILED(set(hwnd, kUseImmersiveDarkMode, on))) {
    set(hwnd, kUseImmersiveDarkModeBefore20H1, on);
  }
  if (FAILED(set(hwnd, kCaptionColor, kCaption))) {
    webview2::log::Println("native caption color is unavailable on this Windows version");
  }
  set(hwnd, kTextColor, kText);
  set(hwnd, kBorderColor, kBorder);
}

void configureWindowFrame(std::uintptr_t window) noexcept {
  configureWindowFrameWith(reinterpret_cast<HWND>(window), &setDwmAttribute);
}

}  // namespace tarnwick
