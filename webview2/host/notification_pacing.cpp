#include "webview2/host/notification_pacing.h"

namespace webview2 {

void NotificationPacing::ShowNow(std::uint64_t id, std::uint64_t now, Step& step) {
  // The balloon holds one: the one shown is replaced.
  if (shown_) step.close.push_back(*shown_);
  shown_ = id;
  last_shown_at_ = now;
  step.show = id;
}

NotificationPacing::Step NotificationPacing::Arrive(std::uint64_t id, std::uint64_t now) {
  Step step;
  if (!waiting_ && MayShow(now)) {
    ShowNow(id, now, step);
    return step;
  }
  if (waiting_) step.close.push_back(*waiting_);
  waiting_ = id;
  step.wake_at = *last_shown_at_ + gap_ms_;
  return step;
}

NotificationPacing::Step NotificationPacing::Wake(std::uint64_t now) {
  Step step;
  if (!waiting_) return step;
  if (!MayShow(now)) {
    step.wake_at = *last_shown_at_ + gap_ms_;
    return step;
  }
  const std::uint64_t id = *waiting_;
  waiting_.reset();
  ShowNow(id, now, step);
  return step;
}

bool NotificationPacing::End(std::uint64_t id) noexcept {
  if (shown_ == id) {
    shown_.reset();
    return true;
  }
  if (waiting_ == id) {
    waiting_.reset();
    return true;
  }
  return false;
}

void NotificationPacing::Forget() noexcept {
  shown_.reset();
  waiting_.reset();
}

}  // namespace webview2
