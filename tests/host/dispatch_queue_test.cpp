#include "webview2/host/dispatch_queue.h"
#include "webview2/host/runtime_callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace webview2 {
namespace {

// A queue whose wake-ups are counted and can be made to fail.
struct CountedQueue {
  int wake_ups = 0;
  bool deliver = true;
  DispatchQueue queue{[this]() {
    ++wake_ups;
    return deliver;
  }};
};

TEST(DispatchQueue, OneWakeUpIsPendingAtATime) {
  CountedQueue q;
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) q.queue.Push([&order, i]() { order.push_back(i); });
  EXPECT_EQ(q.wake_ups, 1);
  q.queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Taken with the queue: the next push asks again.
  q.queue.Push([&order]() { order.push_back(4); });
  EXPECT_EQ(q.wake_ups, 2);
  q.queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(DispatchQueue, ALostWakeUpIsReportedAndAskedForAgain) {
  CountedQueue q;
  q.deliver = false;
  bool ran = false;
  q.queue.Push([&]() { ran = true; });
  EXPECT_TRUE(q.queue.WakeUpLost());
  // Nothing is thought to be on its way, so the next push tries again.
  q.deliver = true;
  q.queue.Push([]() {});
  EXPECT_EQ(q.wake_ups, 2);
  q.queue.Drain();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(q.queue.WakeUpLost());
}

TEST(DispatchQueue, ClosuresPushedWhileDrainingRunInALaterDrain) {
  CountedQueue q;
  std::vector<std::string> events;
  q.queue.Push([&]() {
    events.push_back("parent");
    q.queue.Push([&]() { events.push_back("child"); });
  });
  q.queue.Push([&]() { events.push_back("sibling"); });
  q.queue.Drain();
  EXPECT_EQ(events, (std::vector<std::string>{"parent", "sibling"}));
  EXPECT_EQ(q.wake_ups, 2);
  q.queue.Drain();
  EXPECT_EQ(events, (std::vector<std::string>{"parent", "sibling", "child"}));
}

// A closure that runs a message loop of its own, and that loop takes a wake-up:
// the drain it asks for must not overtake the closures still waiting.
TEST(DispatchQueue, ANestedDrainIsPutOffAndAWakeUpAskedForAfterwards) {
  CountedQueue q;
  std::vector<std::string> events;
  q.queue.Push([&]() {
    q.queue.Push([&]() { events.push_back("third"); });
    q.queue.Drain();  // the nested loop's wake-up
    events.push_back("first");
  });
  q.queue.Push([&]() { events.push_back("second"); });
  const int before = q.wake_ups;
  q.queue.Drain();
  EXPECT_EQ(events, (std::vector<std::string>{"first", "second"}));
  // One for "third", taken by the nested loop, and one more once the put-off
  // drain may run.
  EXPECT_EQ(q.wake_ups, before + 2) << "the put-off drain needs a wake-up of its own";
  q.queue.Drain();
  EXPECT_EQ(events, (std::vector<std::string>{"first", "second", "third"}));
}

// A modal loop inside one of the runtime's callbacks retrieves the wake-up:
// the closures wait until the outermost callback has returned, and the
// thread's wake-up then asks for the drain again.
int callback_wake_ups = 0;
void countCallbackWakeUp() noexcept {
  ++callback_wake_ups;
}

TEST(DispatchQueue, NothingRunsInsideARuntimeCallbackAndTheDrainIsAskedForAfterIt) {
  CountedQueue q;
  std::vector<int> order;
  RuntimeCallbackScope::SetWakeUp(&countCallbackWakeUp);
  callback_wake_ups = 0;
  q.queue.Push([&order]() { order.push_back(1); });
  {
    const RuntimeCallbackScope outer;
    {
      const RuntimeCallbackScope inner;  // a callback inside a callback
      q.queue.Drain();
    }
    q.queue.Drain();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(callback_wake_ups, 0) << "asked for before the outermost callback returned";
  }
  EXPECT_EQ(callback_wake_ups, 1);
  q.queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1}));
  // Outside any callback nothing more is asked for.
  q.queue.Push([&order]() { order.push_back(2); });
  q.queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(callback_wake_ups, 1);
  RuntimeCallbackScope::SetWakeUp(nullptr);
}

TEST(DispatchQueue, CloseReleasesWhatIsQueuedAndWhatComesLater) {
  CountedQueue q;
  auto captured = std::make_shared<int>(7);
  std::weak_ptr<int> watch = captured;
  bool ran = false;
  q.queue.Push([captured, &ran]() { ran = true; });
  captured.reset();
  ASSERT_FALSE(watch.expired());
  q.queue.Close();
  EXPECT_TRUE(watch.expired()) << "a queued closure's captures outlive the loop";
  EXPECT_FALSE(ran);

  auto later = std::make_shared<int>(8);
  std::weak_ptr<int> watch_later = later;
  const int wake_ups = q.wake_ups;
  q.queue.Push([later, &ran]() { ran = true; });
  later.reset();
  EXPECT_TRUE(watch_later.expired()) << "a closure pushed after the loop ended is kept for ever";
  q.queue.Drain();
  EXPECT_FALSE(ran);
  EXPECT_EQ(q.wake_ups, wake_ups) << "nobody is there to wake";
}

// A capture whose destructor pushes again must not deadlock Close or Push.
TEST(DispatchQueue, DestroyingAClosureMayPushAgain) {
  CountedQueue q;
  struct PushesOnDestruction {
    DispatchQueue* queue;
    ~PushesOnDestruction() {
      queue->Push([]() {});
    }
  };
  auto guard = std::make_shared<PushesOnDestruction>(PushesOnDestruction{&q.queue});
  q.queue.Push([guard]() {});
  guard.reset();
  q.queue.Close();
  SUCCEED();
}

TEST(DispatchQueue, ClosuresFromManyThreadsRunInEachThreadsOrder) {
  std::mutex signal_mutex;
  std::condition_variable signal;
  int wake_ups_delivered = 0;
  DispatchQueue queue([&]() {
    std::lock_guard lock(signal_mutex);
    ++wake_ups_delivered;
    signal.notify_one();
    return true;
  });
  constexpr int kThreads = 4;
  constexpr int kPerThread = 10000;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> total{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t]() {
      for (int i = 0; i < kPerThread; ++i) {
        queue.Push([&, t, i]() {
          seen[t].push_back(i);
          ++total;
        });
      }
    });
  }
  // The consumer: drains once per delivered wake-up, as the window thread does.
  int consumed = 0;
  while (total.load() < kThreads * kPerThread) {
    std::unique_lock lock(signal_mutex);
    signal.wait_for(lock, std::chrono::milliseconds(50), [&]() { return wake_ups_delivered > consumed; });
    const bool woken = wake_ups_delivered > consumed;
    consumed = wake_ups_delivered;
    lock.unlock();
    if (woken) queue.Drain();
  }
  for (auto& p : producers) p.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
  EXPECT_LT(wake_ups_delivered, kThreads * kPerThread) << "a wake-up for every closure";
}

// The window thread's loop dispatching a message whose handler queues work:
// the work waits for no wake-up and runs once the turn is over, never inside it.
struct LoopThread {
  CountedQueue q;
  ThreadQueues queues;
  LoopThread() { queues.Add(&q.queue); }
};

TEST(LoopTurn, WorkQueuedDuringTheTurnRunsWhenItEndsWithoutAWakeUp) {
  LoopThread t;
  std::vector<std::string> events;
  t.q.queue.Push([&]() { events.push_back("before the turn"); });  // another thread's, say
  t.q.queue.Drain();
  {
    const LoopTurn turn(t.queues);
    t.q.queue.Push([&]() { events.push_back("first"); });
    t.q.queue.Push([&]() { events.push_back("second"); });
    events.push_back("handler returns");
  }
  EXPECT_EQ(t.q.wake_ups, 1) << "only the push outside the turn asks for a wake-up";
  t.queues.RunOwed();
  EXPECT_EQ(events, (std::vector<std::string>{"before the turn", "handler returns", "first", "second"}));
  // Nothing is owed any more.
  t.q.queue.Push([&]() { events.push_back("later"); });
  EXPECT_EQ(t.q.wake_ups, 2);
  t.queues.RunOwed();
  EXPECT_EQ(events.back(), "second");
}

// The rule that keeps a closure that dispatches again from crowding out the
// browser's events: what the turn's closures queue asks for a wake-up, which
// comes after the messages already waiting.
TEST(LoopTurn, WhatTheTurnsClosuresQueueWaitsForAWakeUp) {
  LoopThread t;
  std::vector<std::string> events;
  {
    const LoopTurn turn(t.queues);
    t.q.queue.Push([&]() {
      events.push_back("reply");
      t.q.queue.Push([&]() { events.push_back("again"); });
    });
  }
  t.queues.RunOwed();
  EXPECT_EQ(events, (std::vector<std::string>{"reply"}));
  EXPECT_EQ(t.q.wake_ups, 1);
  t.queues.RunOwed();
  EXPECT_EQ(events.size(), 1u) << "run again without its wake-up";
  t.q.queue.Drain();
  EXPECT_EQ(events, (std::vector<std::string>{"reply", "again"}));
}

TEST(LoopTurn, WorkQueuedInsideARuntimeCallbackRunsAfterTheCallbackAndTheTurn) {
  LoopThread t;
  bool ran_inside = false;
  bool ran = false;
  {
    const LoopTurn turn(t.queues);
    const RuntimeCallbackScope callback;
    t.q.queue.Push([&]() {
      ran = true;
      ran_inside = RuntimeCallbackScope::Active();
    });
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(t.q.wake_ups, 0);
  t.queues.RunOwed();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(ran_inside);
}

// Another thread's push during the turn has its wake-up on the way: that
// wake-up runs the turn's work too, in order. Running it at the turn's end
// would leave the wake-up to run, out of its turn, whatever a closure queues
// next.
TEST(LoopTurn, AWakeUpOnItsWayDuringTheTurnRunsTheTurnsWork) {
  LoopThread t;
  std::vector<std::string> events;
  {
    const LoopTurn turn(t.queues);
    t.q.queue.Push([&]() { events.push_back("the handler's"); });
    std::thread other([&]() { t.q.queue.Push([&]() { events.push_back("another thread's"); }); });
    other.join();
  }
  EXPECT_EQ(t.q.wake_ups, 1);
  t.queues.RunOwed();
  EXPECT_TRUE(events.empty());
  t.q.queue.Drain();  // the wake-up arrives
  EXPECT_EQ(events, (std::vector<std::string>{"the handler's", "another thread's"}));
}

// Another loop retrieving a message inside the turn (a modal loop) runs what
// the turn queued by a wake-up, and so do the pushes after it.
TEST(LoopTurn, AnotherLoopInsideTheTurnTakesOverWithAWakeUp) {
  LoopThread t;
  std::vector<std::string> events;
  {
    const LoopTurn turn(t.queues);
    t.q.queue.Push([&]() { events.push_back("before the modal loop"); });
    EXPECT_EQ(t.q.wake_ups, 0);
    ASSERT_TRUE(LoopTurn::TakeOver());  // the modal loop's first message
    t.queues.WakeUpOwed();
    EXPECT_EQ(t.q.wake_ups, 1);
    EXPECT_FALSE(LoopTurn::TakeOver()) << "taken over once";
    t.q.queue.Drain();  // the modal loop retrieves the wake-up
    EXPECT_EQ(events, (std::vector<std::string>{"before the modal loop"}));
    t.q.queue.Push([&]() { events.push_back("inside the modal loop"); });
    EXPECT_EQ(t.q.wake_ups, 2) << "no longer run at the turn's end";
    t.q.queue.Drain();
  }
  t.queues.RunOwed();
  EXPECT_EQ(events, (std::vector<std::string>{"before the modal loop", "inside the modal loop"}));
  EXPECT_EQ(t.q.wake_ups, 2);
  EXPECT_FALSE(LoopTurn::TakeOver()) << "no turn";
}

TEST(LoopTurn, AQueueOfAnotherThreadsLoopIsWokenUp) {
  LoopThread t;
  CountedQueue elsewhere;  // not among this thread's queues
  bool ran = false;
  {
    const LoopTurn turn(t.queues);
    elsewhere.queue.Push([&]() { ran = true; });
  }
  EXPECT_EQ(elsewhere.wake_ups, 1);
  t.queues.RunOwed();
  EXPECT_FALSE(ran);
}

// A loop run inside a handler has turns of its own; the outer turn keeps its
// cover when the inner one ends, unless the inner loop took it over.
TEST(LoopTurn, ANestedTurnGivesTheOuterOneBack) {
  LoopThread t;
  {
    const LoopTurn outer(t.queues);
    {
      const LoopTurn inner(t.queues);
      t.q.queue.Push([]() {});
    }
    t.queues.RunOwed();
    t.q.queue.Push([]() {});
    EXPECT_EQ(t.q.wake_ups, 0);
    EXPECT_TRUE(LoopTurn::TakeOver());
    {
      const LoopTurn inner(t.queues);
      EXPECT_TRUE(LoopTurn::Covers(t.q.queue));
    }
    EXPECT_FALSE(LoopTurn::Covers(t.q.queue)) << "taken over before the inner turn";
  }
  EXPECT_FALSE(LoopTurn::Covers(t.q.queue));
}

TEST(LoopTurn, CloseReleasesWhatTheTurnQueued) {
  LoopThread t;
  auto captured = std::make_shared<int>(1);
  std::weak_ptr<int> watch = captured;
  bool ran = false;
  {
    const LoopTurn turn(t.queues);
    t.q.queue.Push([captured, &ran]() { ran = true; });
    captured.reset();
  }
  t.q.queue.Close();
  EXPECT_TRUE(watch.expired());
  t.queues.RunOwed();
  t.queues.WakeUpOwed();
  EXPECT_FALSE(ran);
  EXPECT_EQ(t.q.wake_ups, 0);
}

// A closure that makes another host on the window thread adds a queue to the
// list that is being drained; one that ends a host removes one.
TEST(ThreadQueues, ClosuresMayAddAndRemoveQueuesWhileTheListIsDrained) {
  ThreadQueues list;
  std::vector<std::unique_ptr<CountedQueue>> made;
  int ran = 0;
  CountedQueue first;
  list.Add(&first.queue);
  first.queue.Push([&]() {
    // Enough new queues that the list's storage moves.
    for (int i = 0; i < 64; ++i) {
      made.push_back(std::make_unique<CountedQueue>());
      made.back()->queue.Push([&ran]() { ++ran; });
      list.Add(&made.back()->queue);
    }
  });
  CountedQueue removed;
  list.Add(&removed.queue);
  bool removed_ran = false;
  removed.queue.Push([&]() { removed_ran = true; });
  first.queue.Push([&]() { list.Remove(&removed.queue); });
  list.DrainAll();
  EXPECT_EQ(ran, 64);
  EXPECT_FALSE(removed_ran);
}

TEST(ThreadQueues, ReportsALostWakeUpOfAnyQueue) {
  ThreadQueues list;
  CountedQueue a, b;
  list.Add(&a.queue);
  list.Add(&b.queue);
  EXPECT_FALSE(list.AnyWakeUpLost());
  b.deliver = false;
  b.queue.Push([]() {});
  EXPECT_TRUE(list.AnyWakeUpLost());
  list.DrainAll();
  EXPECT_FALSE(list.AnyWakeUpLost());
}

}  // namespace
}  // namespace webview2
