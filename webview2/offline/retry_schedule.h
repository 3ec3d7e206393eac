#pragma once

// When the next try at an unreachable page goes: 2, 4, 8 … seconds, at most a
// minute, each spread by up to a fifth either way so that a fleet of windows
// that lost the same server does not come back in step; and while the window
// is minimised, no more than one try a minute.

#include <cstdint>

namespace webview2::offline {

inline constexpr std::uint32_t kFirstWaitMs = 2000;
inline constexpr std::uint32_t kLongestWaitMs = 60000;
inline constexpr std::uint32_t kMinimisedSpacingMs = 60000;

class RetrySchedule {
 public:
  explicit RetrySchedule(std::uint64_t seed) noexcept : state_(seed | 1) {}

  // A try failed: the wait before the next one, jitter included.
  std::uint32_t AfterFailure() noexcept;
  // A try goes at `now_ms` (a monotonic clock).
  void Tried(std::uint64_t now_ms) noexcept {
    last_try_ms_ = now_ms;
    tried_ = true;
  }
  // How much longer a try that is due at `now_ms` must wait: 0 to go now.
  // Only a minimised window waits, for a minute after the last try.
  std::uint32_t HoldFor(bool minimised, std::uint64_t now_ms) const noexcept;
  // The page answered: the next failure starts again at the first wait.
  void Reset() noexcept {
    failures_ = 0;
    tried_ = false;
  }

 private:
  std::uint64_t NextRandom() noexcept;

  std::uint64_t state_;
  std::uint32_t failures_ = 0;
  std::uint64_t last_try_ms_ = 0;
  bool tried_ = false;
};

}  // namespace webview2::offline
