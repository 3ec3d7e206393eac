#pragma once

// Which refused navigations may go to the user's default browser instead.
// A link to another site that is simply cancelled looks broken; handing it to
// the browser the user chose keeps the app's window confined to the app and
// still takes the user where they clicked. What is handed over becomes a
// command line of another program, so only plain web addresses pass.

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

// A launch needs fresh user input. The runtime's "user-initiated" flag
// follows the page's user activation, which lasts seconds after a click or a
// key press: a script's navigation seconds after one click is still the
// user's, and where a navigation does not use the activation up, a script
// setting `location` once a second would get a launch each time. So a launch
// is admitted only when user input arrived after the last launch and within
// `kFreshInputMs`, and, as one click can raise both a new-window request and
// a navigation, never within `kGestureMs` of the last launch.
class LaunchGate {
 public:
  static constexpr std::uint64_t kGestureMs = 1000;
  // Under Wine on a loaded 2-core machine a real click took more than a
  // second to reach the decision through the browser.
  static constexpr std::uint64_t kFreshInputMs = 2000;

  // Whether a launch at `now_ms` may go ahead, the user's last input having
  // arrived at `input_ms` (both on one monotonic clock); counts it when it may.
  bool admit(std::uint64_t now_ms, std::uint64_t input_ms) noexcept;
  // A launch that was admitted ended at `now_ms`: the gesture counts from
  // here, since requests that queued up behind a slow launch came with it.
  void launched(std::uint64_t now_ms) noexcept;

 private:
  std::optional<std::uint64_t> last_ms_;
};

// The 64-bit tick of an input known only by the low 32 bits of its tick (as
// the system's last-input time is), read at or before `now_ms`: the input is
// taken as less than 2^32 ms old. None when that puts it before the clock's
// start.
std::optional<std::uint64_t> inputTick(std::uint64_t now_ms, std::uint32_t input_tick32) noexcept;

}  // namespace tarnwick
