#include "webview2/host/dispatch_queue.h"

#include <algorithm>
#include <utility>

#include "webview2/base/log.h"
#include "webview2/host/runtime_callback.h"

namespace webview2 {

DispatchQueue::DispatchQueue(WakeUp wake_up) : wake_up_(std::move(wake_up)) {}

bool DispatchQueue::ClaimWakeUp() {
  if (wake_up_pending_) return false;
  wake_up_pending_ = true;
  return true;
}

void DispatchQueue::RequestWakeUp() {
  if (wake_up_()) return;
  // Nothing is on its way: let the next Push try again, and meanwhile have
  // the window thread drain on whatever message it sees next.
  std::lock_guard lock(m_);
  wake_up_pending_ = false;
  wake_up_lost_.store(true, std::memory_order_release);
}

bool DispatchQueue::Push(Closure closure) {
  // The turn is the calling thread's own state: read without the lock.
  const bool run_at_turn_end = LoopTurn::Covers(*this);
  bool queued = false;
  bool wake = false;
  {
    std::lock_guard lock(m_);
    if (!closed_) {
      queue_.push_back(std::move(closure));
      queued = true;
      if (run_at_turn_end && !wake_up_pending_) {
        owed_ = true;
      } else {
        wake = ClaimWakeUp();
      }
    }
  }
  // A closure refused after Close is destroyed here, outside the lock, since
  // its captures' destructors may push again.
  closure = nullptr;
  if (wake) RequestWakeUp();
  return queued;
}

void DispatchQueue::Drain() noexcept {
  RunQueued(false);
}

void DispatchQueue::RunOwed() noexcept {
  if (!owed_) return;
  owed_ = false;
  RunQueued(true);
}

void DispatchQueue::WakeUpOwed() noexcept {
  if (!owed_) return;
  owed_ = false;
  bool wake = false;
  {
    std::lock_guard lock(m_);
    if (!queue_.empty() && !closed_) wake = ClaimWakeUp();
  }
  if (wake) RequestWakeUp();
}

void DispatchQueue::RunQueued(bool unless_woken) noexcept {
  if (RuntimeCallbackScope::Active()) {
    // The closures stay queued, and the wake-up that comes once the callback
    // has returned runs them.
    RuntimeCallbackScope::PutOffUntilReturn();
    return;
  }
  if (draining_) {
    drain_deferred_ = true;
    return;
  }
  std::vector<Closure> work;
  {
    std::lock_guard lock(m_);
    // Checked with the queue taken, so a push just after asks for a wake-up
    // of its own.
    if (unless_woken && wake_up_pending_) return;
    work.swap(queue_);
    wake_up_pending_ = false;
    // Cleared with the queue taken, so a loss reported for a later push stays.
    wake_up_lost_.store(false, std::memory_order_release);
  }
  owed_ = false;
  draining_ = true;
  for (auto& closure : work) {
    try {
      closure();
    } catch (...) {
      log::Println("Warning: a dispatched closure threw an exception");
    }
    // Captures are released as soon as the closure has run.
    closure = nullptr;
  }
  draining_ = false;
  if (drain_deferred_) {
    // A nested loop took a wake-up meant for closures queued behind this
    // drain: ask for another one now that they may run in order.
    drain_deferred_ = false;
    bool wake = false;
    {
      std::lock_guard lock(m_);
      if (!queue_.empty() && !closed_) {
        wake_up_pending_ = true;
        wake = true;
      }
    }
    if (wake) RequestWakeUp();
  }
}

void DispatchQueue::Close() noexcept {
  std::vector<Closure> stranded;
  {
    std::lock_guard lock(m_);
    closed_ = true;
    stranded.swap(queue_);
    wake_up_pending_ = false;
    wake_up_lost_.store(false, std::memory_order_release);
  }
  owed_ = false;
  // Destroyed here, outside the lock, without running.
  stranded.clear();
}

void ThreadQueues::Add(DispatchQueue* queue) {
  queues_.push_back(queue);
}

void ThreadQueues::Remove(DispatchQueue* queue) noexcept {
  queues_.erase(std::remove(queues_.begin(), queues_.end(), queue), queues_.end());
}

void ThreadQueues::DrainAll() noexcept {
  // By index, re-reading the list each time: a closure may make a new host on
  // this thread (the list grows and may move) or end one (the list shrinks).
  for (std::size_t i = 0; i < queues_.size(); ++i) {
    DispatchQueue* queue = queues_[i];
    queue->Drain();
  }
}

void ThreadQueues::RunOwed() noexcept {
  // By index, as DrainAll.
  for (std::size_t i = 0; i < queues_.size(); ++i) queues_[i]->RunOwed();
}

void ThreadQueues::WakeUpOwed() noexcept {
  for (DispatchQueue* queue : queues_) queue->WakeUpOwed();
}

bool ThreadQueues::AnyWakeUpLost() const noexcept {
  return std::any_of(queues_.begin(), queues_.end(), [](const DispatchQueue* q) { return q->WakeUpLost(); });
}

bool ThreadQueues::Contains(const DispatchQueue* queue) const noexcept {
  return std::find(queues_.begin(), queues_.end(), queue) != queues_.end();
}

LoopTurn::State& LoopTurn::ThisThread() noexcept {
  thread_local State state;
  return state;
}

LoopTurn::LoopTurn(const ThreadQueues& queues) noexcept : outer_(ThisThread()) {
  ThisThread() = State{&queues, false};
}

LoopTurn::~LoopTurn() {
  ThisThread() = outer_;
}

bool LoopTurn::Covers(const DispatchQueue& queue) noexcept {
  const State& turn = ThisThread();
  // Only the queues of the thread whose loop this is: a push to a host of
  // another thread needs that thread woken.
  return turn.queues != nullptr && !turn.taken_over && turn.queues->Contains(&queue);
}

bool LoopTurn::TakeOver() noexcept {
  State& turn = ThisThread();
  if (turn.queues == nullptr || turn.taken_over) return false;
  turn.taken_over = true;
  return true;
}

}  // namespace webview2
