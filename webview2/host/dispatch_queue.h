#pragma once

// The queue through which any thread hands closures to the window thread.
// Portable: the wake-up is an outlet, so the queue's rules (order, one pending
// wake-up, nothing stranded at shutdown) are tested natively.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace webview2 {

class DispatchQueue {
 public:
  using Closure = std::function<void()>;
  // Asks the window thread to drain; false when the request could not be
  // delivered (a full thread message queue, a thread that has ended).
  using WakeUp = std::function<bool()>;

  explicit DispatchQueue(WakeUp wake_up);
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  // Any thread. False after Close: the closure is then destroyed at once,
  // never run.
  bool Push(Closure closure);

  // Window thread: runs everything queued so far, in order, with the lock
  // released. A drain never nests: one asked for while a closure runs a
  // message loop of its own is put off until the running drain ends; one
  // asked for inside a runtime callback, until that callback has returned.
  void Drain() noexcept;

  // Window thread, once the loop has seen the quit message: whatever is still
  // queued is destroyed (its captures released) without running, and so is
  // everything pushed later.
  void Close() noexcept;

  // Set when a wake-up could not be delivered; the window thread then drains
  // on the next message it retrieves, whatever message that is.
  bool WakeUpLost() const noexcept { return wake_up_lost_.load(std::memory_order_acquire); }

 private:
  // Under m_: a wake-up is asked for unless one is already on its way.
  bool ClaimWakeUp();
  void RequestWakeUp();

  std::mutex m_;
  const WakeUp wake_up_;
  std::vector<Closure> queue_;    // under m_
  bool wake_up_pending_ = false;  // under m_
  bool closed_ = false;           // under m_
  std::atomic<bool> wake_up_lost_{false};
  bool draining_ = false;        // window thread only
  bool drain_deferred_ = false;  // window thread only
};

// The queues of the hosts made on one thread, drained together when that
// thread retrieves a wake-up in any message loop. Closures may add or remove
// queues while the list is being drained.
class ThreadQueues {
 public:
  void Add(DispatchQueue* queue);
  void Remove(DispatchQueue* queue) noexcept;
  void DrainAll() noexcept;
  bool AnyWakeUpLost() const noexcept;
  bool Empty() const noexcept { return queues_.empty(); }

 private:
  std::vector<DispatchQueue*> queues_;
};

}  // namespace webview2
