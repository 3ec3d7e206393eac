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

// Longer addresses are refused: no link a user clicks needs more, and a page
// should not hand another program an unbounded argument.
inline constexpr std::size_t kMaxExternalUrlLength = 2048;

// Whether `url` may be opened in the default browser: an "https" URL with a
// host and no user name or password, shorter than the cap, of printable ASCII
// characters that a URL may hold (no spaces or quotes, which could end the
// argument on the browser's command line), and well-formed.
bool openableExternally(std::string_view url);

// At most one launch per user gesture: one click can raise both a new-window
// request and a navigation, and a page's handler can turn one click into
// several requests. A launch is refused within `kGestureMs` of the last one.
class LaunchGate {
 public:
  static constexpr std::uint64_t kGestureMs = 1000;

  // Whether a launch at `now_ms` (a monotonic clock) may go ahead; counts it when it may.
  bool admit(std::uint64_t now_ms) noexcept;
  // A launch that was admitted ended at `now_ms`: the gesture counts from
  // here, since requests that queued up behind a slow launch came with it.
  void launched(std::uint64_t now_ms) noexcept;

 private:
  std::optional<std::uint64_t> last_ms_;
};

}  // namespace tarnwick
