#pragma once

// Value records and enumerations that travel through the runtime's slots, laid
// out as the runtime publishes them.

#include <cstddef>
#include <cstdint>

namespace webview2::edge {

// Written by the runtime when a handler is added; never read here, since no
// handler is ever removed.
struct EventRegistrationToken {
  std::int64_t Value;
};
static_assert(sizeof(EventRegistrationToken) == 8);

enum COREWEBVIEW2_KEY_EVENT_KIND : std::uint32_t {
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
};

enum CoreWebView2PermissionKind : std::uint32_t {
  CoreWebView2PermissionKindUnknownPermission = 0,
  CoreWebView2PermissionKindMicrophone = 1,
  CoreWebView2PermissionKindCamera = 2,
  CoreWebView2PermissionKindGeolocation = 3,
  CoreWebView2PermissionKindNotifications = 4,
  CoreWebView2PermissionKindOtherSensors = 5,
  CoreWebView2PermissionKindClipboardRead = 6,
};

enum CoreWebView2PermissionState : std::uint32_t {
  CoreWebView2PermissionStateDefault = 0,
  CoreWebView2PermissionStateAllow = 1,
  CoreWebView2PermissionStateDeny = 2,
};

// The truth values are 32-bit: 0 false, any other value true.
struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
  std::uint32_t RepeatCount;
  std::uint32_t ScanCode;
  std::int32_t IsExtendedKey;
  std::int32_t IsMenuKeyDown;
  std::int32_t WasKeyDown;
  std::int32_t IsKeyReleased;
};
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24);
static_assert(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, ScanCode) == 4);
static_assert(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsExtendedKey) == 8);
static_assert(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsMenuKeyDown) == 12);
static_assert(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, WasKeyDown) == 16);
static_assert(offsetof(COREWEBVIEW2_PHYSICAL_KEY_STATUS, IsKeyReleased) == 20);

// Which of the browser's processes failed.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::uint32_t {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
};

// A colour as the runtime takes it: four bytes in the order A, R, G, B. By
// value it travels in one register, alpha in the lowest byte. The runtime
// takes only opaque (255) or fully transparent (0) alpha.
struct COREWEBVIEW2_COLOR {
  std::uint8_t A;
  std::uint8_t R;
  std::uint8_t G;
  std::uint8_t B;
};
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4);

// The opaque colour 0xRRGGBB.
constexpr COREWEBVIEW2_COLOR OpaqueColor(std::uint32_t rgb) noexcept {
  return {255, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

// The register that carries `color` into a slot.
constexpr std::uintptr_t ColorWord(COREWEBVIEW2_COLOR color) noexcept {
  return std::uintptr_t{color.A} | std::uintptr_t{color.R} << 8 | std::uintptr_t{color.G} << 16 |
         std::uintptr_t{color.B} << 24;
}
static_assert(ColorWord(OpaqueColor(0x090806)) == 0x060809FF);

}  // namespace webview2::edge
