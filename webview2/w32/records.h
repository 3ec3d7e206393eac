#pragma once

// Mirrors of the Windows records that the host exchanges with Windows by
// address. They are laid out exactly like POINT, RECT, MSG and WNDCLASSEXW on
// x64; the static_asserts pin every size and field offset. Portable, so the
// layout checks also run in the native build.

#include <cstddef>
#include <cstdint>

namespace webview2::w32 {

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

struct Msg {
  std::uintptr_t Hwnd;
  std::uint32_t Message;
  std::uintptr_t WParam;
  std::uintptr_t LParam;
  std::uint32_t Time;
  Point Pt;
  std::uint32_t LPrivate;
};

struct WndClassExW {
  std::uint32_t CbSize;
  std::uint32_t Style;
  std::uintptr_t LpfnWndProc;
  std::int32_t CnClsExtra;
  std::int32_t CbWndExtra;
  std::uintptr_t HInstance;
  std::uintptr_t HIcon;
  std::uintptr_t HCursor;
  std::uintptr_t HbrBackground;
  const char16_t* LpszMenuName;
  const char16_t* LpszClassName;
  std::uintptr_t HIconSm;
};

struct MinMaxInfo {
  Point PtReserved;
  Point PtMaxSize;
  Point PtMaxPosition;
  Point PtMinTrackSize;
  Point PtMaxTrackSize;
};

static_assert(sizeof(std::uintptr_t) == 8, "the host is built for 64-bit Windows layouts");

static_assert(sizeof(Point) == 8);
static_assert(offsetof(Point, Y) == 4);

static_assert(sizeof(Rect) == 16);
static_assert(offsetof(Rect, Top) == 4 && offsetof(Rect, Right) == 8 && offsetof(Rect, Bottom) == 12);

static_assert(sizeof(Msg) == 48);
static_assert(offsetof(Msg, Message) == 8);
static_assert(offsetof(Msg, WParam) == 16);
static_assert(offsetof(Msg, LParam) == 24);
static_assert(offsetof(Msg, Time) == 32);
static_assert(offsetof(Msg, Pt) == 36);
static_assert(offsetof(Msg, LPrivate) == 44);

static_assert(sizeof(WndClassExW) == 80);
static_assert(offsetof(WndClassExW, Style) == 4);
static_assert(offsetof(WndClassExW, LpfnWndProc) == 8);
static_assert(offsetof(WndClassExW, CnClsExtra) == 16);
static_assert(offsetof(WndClassExW, CbWndExtra) == 20);
static_assert(offsetof(WndClassExW, HInstance) == 24);
static_assert(offsetof(WndClassExW, HIcon) == 32);
static_assert(offsetof(WndClassExW, HCursor) == 40);
static_assert(offsetof(WndClassExW, HbrBackground) == 48);
static_assert(offsetof(WndClassExW, LpszMenuName) == 56);
static_assert(offsetof(WndClassExW, LpszClassName) == 64);
static_assert(offsetof(WndClassExW, HIconSm) == 72);

static_assert(sizeof(MinMaxInfo) == 40);
static_assert(offsetof(MinMaxInfo, PtMinTrackSize) == 24);
static_assert(offsetof(MinMaxInfo, PtMaxTrackSize) == 32);

}  // namespace webview2::w32
