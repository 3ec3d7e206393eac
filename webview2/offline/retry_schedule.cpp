/*
 * Computes the wait after each failed try by doubling, capping and then jittering it, and
 * separately how long a minimised window holds back a try that is due.
 */
#include "webview2/offline/retry_schedule.h"

namespace webview2::offline {

std::uint64_t RetrySchedule::NextRandom() noexcept {
  // xorshift64: spread, not secrecy.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  return state_;
}

std::uint32_t RetrySchedule::AfterFailure() noexcept {
  std::uint64_t base = kFirstWaitMs;
  for (std::uint32_t i = 0; i < failures_ && base < kLongestWaitMs; ++i) base *= 2;
  if (base > kLongestWaitMs) base = kLongestWaitMs;
  if (failures_ < 32) ++failures_;
  // Up to a fifth either way, then back under the longest wait.
  const std::uint64_t spread = base / 5;
  std::uint64_t wait = base - spread + NextRandom() % (2 * spread + 1);
  if (wait > kLongestWaitMs) wait = kLongestWaitMs;
  return static_cast<std::uint32_t>(wait);
}

std::uint32_t RetrySchedule::HoldFor(bool minimised, std::uint64_t now_ms) const noexcept {
  if (!minimised || !tried_ || now_ms < last_try_ms_) return 0;
  const std::uint64_t since = now_ms - last_try_ms_;
  return since >= kMinimisedSpacingMs ? 0 : static_cast<std::uint32_t>(kMinimisedSpacingMs - since);
}

}  // namespace webview2::offline
