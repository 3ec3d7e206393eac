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

}  // namespace webview2::edge
