#pragma once

// Which refused navigations may go to the user's default browser instead.
// A link to another site that is simply cancelled looks broken; handing it to
// the browser the user chose keeps the app's window confined to the app and
// still takes the user where they clicked. What is handed over becomes a
// command line of another program, so only plain web addresses pass.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// Longer links are refused, into the app and out of it: no link a user clicks
// needs more, and neither a page nor another program should hand us, or get
// from us, an unbounded argument.
inline constexpr std::size_t kMaxLinkBytes = 2048;

// Whether `url` may be opened in the default browser: an "https" URL with a
// host and no user name or password, shorter than the cap, of printable ASCII
// characters that a URL may hold (no spaces or quotes, which could end the
// argument on the browser's command line), and well-formed.
bool openableExternally(std::string_view url);

// A launch needs a fresh press of the user's. The runtime's "user-initiated"
// flag follows the page's user activation, which lasts seconds after a click
// or a key press: a script's navigation seconds after one click is still the
// user's, and where a navigation does not use the activation up, a script
// setting `location` once a second would get a launch each time. So a launch
// is admitted only when a press (a key or a button going down, never a
// pointer move: PressWatch) arrived after the last launch and within
// `kFreshInputMs`, and, as one click can raise both a new-window request and
// a navigation, never within `kGestureMs` of the last launch.
class LaunchGate {
 public:
  static constexpr std::uint64_t kGestureMs = 1000;
  // Under Wine on a loaded 2-core machine a real click took more than a
  // second to reach the decision through the browser.
  static constexpr std::uint64_t kFreshInputMs = 2000;

  // Whether a launch at `now_ms` may go ahead, the user's last press having
  // arrived at `input_ms` (both on one monotonic clock); counts it when it may.
  bool admit(std::uint64_t now_ms, std::uint64_t input_ms) noexcept;
  // A launch that was admitted ended at `now_ms`: the gesture counts from
  // here, since requests that queued up behind a slow launch came with it.
  void launched(std::uint64_t now_ms) noexcept;

 private:
  std::optional<std::uint64_t> last_ms_;
};

// Which of the reports of the system's raw input are presses: a mouse button
// going down, or a key going down that was up. A key held down repeats its
// "down" report for as long as it is held, and a page keeps being activated
// by those repeats: one hold is one press. Moves, wheel turns and releases
// are no presses. The numbers are those of the raw input reports (RAWMOUSE,
// RAWKEYBOARD), which this portable code takes as plain integers.
class PressWatch {
 public:
  // usButtonFlags: RI_MOUSE_LEFT_BUTTON_DOWN (0x1), _RIGHT_ (0x4), _MIDDLE_
  // (0x10), _BUTTON_4_ (0x40) and _BUTTON_5_DOWN (0x100) are presses.
  static bool buttonPressed(std::uint16_t button_flags) noexcept;

  // One keyboard report: its MakeCode, Flags (RI_KEY_BREAK 0x1 for a key going
  // up, RI_KEY_E0 0x2 and RI_KEY_E1 0x4 for a prefixed code) and VKey. A key
  // is known by its prefixed scan code, or by its virtual key when the report
  // has no scan code (input a program made up may have none). True when this
  // report is a press.
  bool key(std::uint16_t make_code, std::uint16_t flags, std::uint16_t virtual_key) noexcept;

 private:
  // Scan codes 0..0xFF with the two prefix bits, then the 256 virtual keys.
  static constexpr std::size_t kScanKeys = 0x400;
  std::bitset<kScanKeys + 0x100> down_;
};

// The 64-bit tick of an input known only by the low 32 bits of its tick (as
// a message's time is), read at or before `now_ms`: the input is
// taken as less than 2^32 ms old. None when that puts it before the clock's
// start.
std::optional<std::uint64_t> inputTick(std::uint64_t now_ms, std::uint32_t input_tick32) noexcept;

}  // namespace tarnwick
