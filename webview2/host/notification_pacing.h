#pragma once

// Which of a page's notifications the balloon shows, and when: one balloon
// at a time, at most one new one per gap. A notification that arrives within
// the gap waits; a newer one arriving meanwhile takes its place, and the one
// it replaces ends without being shown. Portable; times are milliseconds on
// any steady clock.

#include <cstdint>
#include <optional>
#include <vector>

namespace webview2 {

class NotificationPacing {
 public:
  explicit NotificationPacing(std::uint64_t gap_ms) noexcept : gap_ms_(gap_ms) {}

  // What the host does after an arrival, a wake-up or an end: close these
  // (in order; each id appears once over the pacing's life), then show
  // `show`, and wake the pacing at `wake_at` when it is set.
  struct Step {
    std::vector<std::uint64_t> close;
    std::optional<std::uint64_t> show;
    std::optional<std::uint64_t> wake_at;
  };

  Step Arrive(std::uint64_t id, std::uint64_t now);
  // The wait is over (or the host's timer fired early, which changes nothing).
  Step Wake(std::uint64_t now);
  // `id` ended on its own (the user dismissed or clicked it, it timed out, the
  // page closed it): forgotten; true when it was shown or waiting, and then
  // the host closes it once.
  bool End(std::uint64_t id) noexcept;
  // Every notification forgotten without a close (their page has gone).
  void Forget() noexcept;

  std::optional<std::uint64_t> Shown() const noexcept { return shown_; }
  std::optional<std::uint64_t> Waiting() const noexcept { return waiting_; }

 private:
  bool MayShow(std::uint64_t now) const noexcept { return !last_shown_at_ || now >= *last_shown_at_ + gap_ms_; }
  void ShowNow(std::uint64_t id, std::uint64_t now, Step& step);

  std::uint64_t gap_ms_;
  std::optional<std::uint64_t> shown_;
  std::optional<std::uint64_t> waiting_;
  std::optional<std::uint64_t> last_shown_at_;
};

}  // namespace webview2
