#pragma once

// The queue through which any thread hands closures to the window thread.
// Portable: the wake-up is an outlet, so the queue's rules (order, one pending
// wake-up, nothing stranded at shutdown, no wake-up for what the window
// thread's own loop will run anyway) are tested natively.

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
  // never run. Pushed on the window thread during its loop's turn (LoopTurn),
  // it asks for no wake-up: RunOwed runs it when the turn's message returns.
  bool Push(Closure closure);

  // Window thread: runs everything queued so far, in order, with the lock
  // released. A drain never nests: one asked for while a closure runs a
  // message loop of its own is put off until the running drain ends; one
  // asked for inside a runtime callback, until that callback has returned.
  void Drain() noexcept;

  // Window thread, once its loop's turn has ended: drains if closures were
  // pushed during the turn with no wake-up, unless a wake-up is on its way
  // for them after all (another thread pushed meanwhile). That one runs them,
  // in order; drained now, it would be left over to run a later closure ahead
  // of the messages queued before it.
  void RunOwed() noexcept;

  // Window thread: another loop took over the turn, and closures pushed
  // during it get the wake-up they went without.
  void WakeUpOwed() noexcept;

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
  // Drain, or RunOwed with `unless_woken`.
  void RunQueued(bool unless_woken) noexcept;

  std::mutex m_;
  const WakeUp wake_up_;
  std::vector<Closure> queue_;    // under m_
  bool wake_up_pending_ = false;  // under m_
  bool closed_ = false;           // under m_
  std::atomic<bool> wake_up_lost_{false};
  bool draining_ = false;        // window thread only
  bool drain_deferred_ = false;  // window thread only
  // Queued during a turn with no wake-up asked for. Window thread only (only
  // its pushes may skip the wake-up).
  bool owed_ = false;
};

// The queues of the hosts made on one thread, drained together when that
// thread retrieves a wake-up in any message loop. Closures may add or remove
// queues while the list is being drained.
class ThreadQueues {
 public:
  void Add(DispatchQueue* queue);
  void Remove(DispatchQueue* queue) noexcept;
  void DrainAll() noexcept;
  // Each queue's RunOwed / WakeUpOwed.
  void RunOwed() noexcept;
  void WakeUpOwed() noexcept;
  bool AnyWakeUpLost() const noexcept;
  bool Contains(const DispatchQueue* queue) const noexcept;
  bool Empty() const noexcept { return queues_.empty(); }

 private:
  std::vector<DispatchQueue*> queues_;
};

// The window thread's own loop dispatching one message it retrieved. A closure
// pushed on that thread meanwhile waits for no wake-up message: the loop runs
// it as soon as the message has returned (ThreadQueues::RunOwed, after the
// turn), never inside it, since whoever handles the message (the runtime's
// event delivery, say) is still on the stack. Closures that those closures
// push come after the turn, so they ask for a wake-up and wait behind the
// messages already queued, the browser's events among them. Another loop that
// retrieves a message inside the turn (a modal loop, the browser's start-up
// wait) takes over: from then on pushes ask for wake-ups, and what the turn
// had queued gets one (ThreadQueues::WakeUpOwed), so that loop runs it. A loop
// inside the turn that retrieves nothing at all does not: what the turn
// queued then runs when the message returns.
class LoopTurn {
 public:
  // `queues`: the hosts' queues of this thread.
  explicit LoopTurn(const ThreadQueues& queues) noexcept;
  ~LoopTurn();
  LoopTurn(const LoopTurn&) = delete;
  LoopTurn& operator=(const LoopTurn&) = delete;

  // Whether a push to `queue` on the calling thread will be run when its turn
  // ends.
  static bool Covers(const DispatchQueue& queue) noexcept;
  // A message was retrieved on this thread: true when that ends a turn's
  // cover (another loop's retrieval inside it), false when there is no turn
  // or it was already taken over.
  static bool TakeOver() noexcept;

 private:
  struct State {
    const ThreadQueues* queues = nullptr;
    bool taken_over = false;
  };
  static State& ThisThread() noexcept;

  // The turn this one is nested in (a loop run inside a message's handler).
  const State outer_;
};

}  // namespace webview2
