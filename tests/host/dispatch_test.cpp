#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_fixture.h"
#include "webview2/host/runtime_callback.h"
#include "webview2/host/window_registry.h"

namespace webview2::testing {
namespace {

// A handler in front of the host window's procedure, for as long as it lives:
// a message it answers true for goes no further.
class InFront {
 public:
  using Handle = std::function<bool(UINT message, WPARAM wparam)>;
  InFront(HWND window, Handle handle) {
    handle_ = std::move(handle);
    host_procedure_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InFront::Procedure)));
  }
  ~InFront() { handle_ = nullptr; }
  InFront(const InFront&) = delete;
  InFront& operator=(const InFront&) = delete;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (handle_ && handle_(message, wparam)) return 0;
    return ::CallWindowProcW(host_procedure_, window, message, wparam, lparam);
  }
  static inline Handle handle_;
  static inline WNDPROC host_procedure_ = nullptr;
};

// Whether a wake-up (or any WM_APP) waits in the thread's queue.
bool wakeUpQueued() {
  MSG msg;
  return ::PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE) != 0;
}

// Ends Run from inside the loop once `ready` holds.
void quitWhen(WebView* view, std::function<bool()> ready) {
  view->Dispatch([view, ready]() {
    if (ready()) {
      view->Terminate();
    } else {
      quitWhen(view, ready);
    }
  });
}

TEST(Dispatch, ClosuresFromManyThreadsRunOnceInOrderOnTheWindowThread) {
  discardQuit();
  HostUnderTest h = makeHost();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 10000;
  const DWORD window_thread = ::GetCurrentThreadId();
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> off_thread{0};
  std::atomic<int> total{0};

  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t]() {
      for (int i = 0; i < kPerThread; ++i) {
        h.host->Dispatch([&, t, i]() {
          if (::GetCurrentThreadId() != window_thread) ++off_thread;
          seen[t].push_back(i);
          ++total;
        });
      }
    });
  }
  quitWhen(h.host, [&]() { return total.load() == kThreads * kPerThread; });
  h.host->Run();
  for (auto& p : producers) p.join();

  EXPECT_EQ(off_thread.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) {
      if (seen[t][i] != i) {
        ADD_FAILURE() << "thread " << t << " out of order at " << i;
        break;
      }
    }
  }
  ::DestroyWindow(h.host->hwnd());
}

// However many closures wait, one wake-up is on its way for them: a full
// thread message queue (10,000 posted messages) cannot strand any.
TEST(Dispatch, OneWakeUpIsPostedForEverythingQueuedSoFar) {
  discardQuit();
  HostUnderTest h = makeHost();
  std::vector<int> order;
  std::thread other([&]() {
    for (int i = 1; i <= 3; ++i) h.host->Dispatch([&order, i]() { order.push_back(i); });
  });
  other.join();
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  // The wake-up was taken with the queue: the next closure posts a new one.
  h.host->Dispatch([&order]() { order.push_back(4); });
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  ::DestroyWindow(h.host->hwnd());
}

TEST(Dispatch, AClosureThatDispatchesGetsItsChildRunInALaterDrain) {
  discardQuit();
  HostUnderTest h = makeHost();
  std::vector<std::string> events;
  h.host->Dispatch([&]() {
    events.push_back("parent");
    h.host->Dispatch([&]() { events.push_back("child"); });
    events.push_back("parent done");
  });
  h.host->Dispatch([&]() { events.push_back("sibling"); });
  quitWhen(h.host, [&]() { return events.size() == 4; });
  h.host->Run();
  EXPECT_EQ(events, (std::vector<std::string>{"parent", "parent done", "sibling", "child"}));
  ::DestroyWindow(h.host->hwnd());
}

// A closure that queues itself again, as a polling loop does, must leave one
// wake-up queued, not one more each time: a message posted meanwhile, such as
// the browser's next event, arrives before the closure's next run. So too when
// a message's handler queued it first, and it ran as that message returned.
TEST(Dispatch, AClosureThatDispatchesItselfDoesNotCrowdOutPostedMessages) {
  constexpr UINT kStart = WM_APP + 6;
  constexpr UINT kPosted = WM_APP + 7;
  const struct {
    const char* name;
    bool from_a_message;
  } cases[] = {
      {"dispatched before the loop", false},
      {"dispatched by a message's handler", true},
  };
  for (const auto& c : cases) {
    discardQuit();
    HostUnderTest h = makeHost();
    int runs = 0;
    int runs_at_delivery = -1;
    std::function<void()> again = [&]() {
      ++runs;
      if (runs == 100) ::PostMessageW(h.host->hwnd(), kPosted, 0, 0);
      // Bounded, so a message that never arrives fails instead of hanging.
      if (runs_at_delivery >= 0 || runs == 10000) {
        h.host->Terminate();
      } else {
        h.host->Dispatch(again);
      }
    };
    const InFront in_front(h.host->hwnd(), [&](UINT message, WPARAM) {
      if (message == kPosted) runs_at_delivery = runs;
      if (message == kStart) h.host->Dispatch(again);
      return message == kStart || message == kPosted;
    });
    if (c.from_a_message) {
      ::PostMessageW(h.host->hwnd(), kStart, 0, 0);
    } else {
      h.host->Dispatch(again);
    }
    h.host->Run();
    EXPECT_EQ(runs_at_delivery, 100) << c.name;
    ::DestroyWindow(h.host->hwnd());
  }
}

// A page call's reply is queued inside the browser's event, which the window
// thread's loop dispatched: it runs as soon as that message has returned,
// before the next one, never inside it, and no wake-up message is posted for
// it to wait for.
TEST(Dispatch, AClosureQueuedWhileTheLoopDispatchesAMessageRunsWhenItReturns) {
  constexpr UINT kQueue = WM_APP + 8;
  constexpr UINT kNext = WM_APP + 9;
  const struct {
    const char* name;
    bool inside_callback;
  } cases[] = {
      {"by the window's handler", false},
      {"inside a runtime callback in the handler", true},
  };
  for (const auto& c : cases) {
    discardQuit();
    HostUnderTest h = makeHost();
    pumpPending();  // the host's own start-up work first
    std::vector<std::string> events;
    bool handling = false;
    bool wake_up_queued_at_next = false;
    const InFront in_front(h.host->hwnd(), [&](UINT message, WPARAM) {
      if (message == kQueue) {
        handling = true;
        std::optional<RuntimeCallbackScope> callback;
        if (c.inside_callback) callback.emplace();
        h.host->Dispatch([&]() {
          events.push_back(handling                         ? "closure inside the handler"
                           : RuntimeCallbackScope::Active() ? "closure inside the callback"
                                                            : "closure");
        });
        callback.reset();
        handling = false;
        events.push_back("handler returns");
        return true;
      }
      if (message == kNext) {
        wake_up_queued_at_next = wakeUpQueued();
        events.push_back("next message");
        h.host->Destroy();
        return true;
      }
      return false;
    });
    ::PostMessageW(h.host->hwnd(), kQueue, 0, 0);
    ::PostMessageW(h.host->hwnd(), kNext, 0, 0);
    h.host->Run();
    EXPECT_EQ(events, (std::vector<std::string>{"handler returns", "closure", "next message"})) << c.name;
    EXPECT_FALSE(wake_up_queued_at_next) << c.name << ": a wake-up was posted";
  }
}

// Another thread dispatches while a message's handler does: that thread's
// wake-up is on its way, and it runs the handler's closure as well, each
// once, in the order they were queued.
TEST(Dispatch, AHandlersClosureAndAnotherThreadsDuringItRunOnceInOrder) {
  constexpr UINT kQueue = WM_APP + 8;
  discardQuit();
  HostUnderTest h = makeHost();
  std::vector<std::string> events;
  const InFront in_front(h.host->hwnd(), [&](UINT message, WPARAM) {
    if (message != kQueue) return false;
    h.host->Dispatch([&]() { events.push_back("the handler's"); });
    std::thread other([&]() { h.host->Dispatch([&]() { events.push_back("the other thread's"); }); });
    other.join();
    return true;
  });
  ::PostMessageW(h.host->hwnd(), kQueue, 0, 0);
  quitWhen(h.host, [&]() { return events.size() >= 2; });
  h.host->Run();
  EXPECT_EQ(events, (std::vector<std::string>{"the handler's", "the other thread's"}));
  ::DestroyWindow(h.host->hwnd());
}

// A modal loop inside a message's handler (a dialog, Windows' move and size
// loop) runs what the handler queued before it began: the closure gets its
// wake-up once that loop takes a message.
TEST(Dispatch, AModalLoopInsideAMessagesHandlerRunsWhatTheHandlerQueued) {
  constexpr UINT kModal = WM_APP + 10;
  discardQuit();
  HostUnderTest h = makeHost();
  bool ran = false;
  bool ran_in_modal_loop = false;
  const InFront in_front(h.host->hwnd(), [&](UINT message, WPARAM) {
    if (message != kModal) return false;
    h.host->Dispatch([&]() { ran = true; });
    // The modal loop's own messages; it blocks until one comes.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, nullptr);
    const DWORD deadline = ::GetTickCount() + 2000;
    MSG msg;
    while (!ran && ::GetTickCount() < deadline && ::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    ::KillTimer(nullptr, timer);
    ran_in_modal_loop = ran;
    h.host->Destroy();
    return true;
  });
  ::PostMessageW(h.host->hwnd(), kModal, 0, 0);
  h.host->Run();
  EXPECT_TRUE(ran_in_modal_loop);
  EXPECT_TRUE(ran);
}

TEST(Dispatch, ClosuresQueuedAtQuitNeverRunAndAreReleased) {
  discardQuit();
  HostUnderTest h = makeHost();
  pumpPending();  // the host's own start-up work (the keys to the browser) first
  bool ran = false;
  auto captured = std::make_shared<int>(1);
  std::weak_ptr<int> watch = captured;
  ::PostThreadMessageW(::GetCurrentThreadId(), WM_QUIT, 0, 0);
  EXPECT_TRUE(h.host->Dispatch([&ran, captured]() { ran = true; })) << "queued before the loop saw the quit";
  captured.reset();
  h.host->Run();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired()) << "what the closure holds is never released";
  // Not even when another loop takes the leftover wake-up later.
  pumpPending();
  EXPECT_FALSE(ran);

  // A worker that dispatches after the loop ended, and waits on what it
  // handed over, learns that the work will never run.
  auto promise = std::make_shared<std::promise<void>>();
  std::future<void> done = promise->get_future();
  bool accepted = true;
  std::thread worker([&]() { accepted = h.host->Dispatch([promise]() { promise->set_value(); }); });
  worker.join();
  promise.reset();
  EXPECT_FALSE(accepted) << "Dispatch says so";
  EXPECT_THROW(done.get(), std::future_error);
  ::DestroyWindow(h.host->hwnd());
}

// More closures than the thread's queue holds posted messages (10,000),
// dispatched while the window thread is busy: none may be stranded.
TEST(Dispatch, ClosuresDispatchedWhileTheWindowThreadIsBusyAllRun) {
  discardQuit();
  HostUnderTest h = makeHost();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 10000;
  std::atomic<int> total{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&]() {
      for (int i = 0; i < kPerThread; ++i) h.host->Dispatch([&]() { ++total; });
    });
  }
  for (auto& p : producers) p.join();  // the window thread takes no message meanwhile
  quitWhen(h.host, [&]() { return total.load() == kThreads * kPerThread; });
  h.host->Run();
  EXPECT_EQ(total.load(), kThreads * kPerThread);
  ::DestroyWindow(h.host->hwnd());
}

TEST(Dispatch, AClosureMayMakeAnotherHostOnTheWindowThread) {
  discardQuit();
  HostUnderTest first = makeHost();
  HostUnderTest second{nullptr, nullptr};
  bool second_ran = false;
  first.host->Dispatch([&]() {
    second = makeHost();
    second.host->Dispatch([&]() { second_ran = true; });
  });
  // Let other loops' wake-up handling (the hook) do the draining, as a modal
  // loop would, then the host's own loop.
  pumpUntil([&]() { return second_ran; });
  ASSERT_NE(second.host, nullptr);
  EXPECT_TRUE(second_ran);
  ::DestroyWindow(second.host->hwnd());
  ::DestroyWindow(first.host->hwnd());
  discardQuit();
}

TEST(Terminate, FromAnotherThreadEndsTheWindowThreadsLoop) {
  discardQuit();
  HostUnderTest h = makeHost();
  std::thread worker([&]() { h.host->Terminate(); });
  worker.join();
  // Should the quit have gone anywhere else, this ends the loop instead.
  const DWORD window_thread = ::GetCurrentThreadId();
  std::atomic<bool> returned{false};
  std::atomic<bool> fell_back{false};
  std::thread watchdog([&]() {
    for (int i = 0; i < 300 && !returned.load(); ++i) ::Sleep(10);
    if (!returned.load()) {
      fell_back = true;
      ::PostThreadMessageW(window_thread, WM_QUIT, 0, 0);
    }
  });
  h.host->Run();
  returned = true;
  watchdog.join();
  EXPECT_FALSE(fell_back.load()) << "the worker's quit did not reach the window thread";
  EXPECT_TRUE(::IsWindow(h.host->hwnd())) << "Terminate ends the loop, it does not close the window";
  ::DestroyWindow(h.host->hwnd());
  discardQuit();
}

TEST(Dispatch, WakeUpPostedToTheWindowDrainsAndReachesTheWindowProcedure) {
  discardQuit();
  HostUnderTest h = makeHost();
  // Count what reaches the window procedure.
  static int window_wake_ups = 0;
  static WNDPROC host_procedure = nullptr;
  window_wake_ups = 0;
  host_procedure = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
      h.host->hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_APP) ++window_wake_ups;
        return ::CallWindowProcW(host_procedure, w, m, wp, lp);
      })));
  // The window's WM_APP stands before the thread wake-up in the queue: if the
  // closure runs before the window procedure has seen that WM_APP, it was the
  // window's message that drained the queue.
  ::PostMessageW(h.host->hwnd(), WM_APP, 0, 0);
  int wake_ups_seen_by_closure = -1;
  h.host->Dispatch([&]() { wake_ups_seen_by_closure = window_wake_ups; });
  ::PostMessageW(h.host->hwnd(), WM_CLOSE, 0, 0);
  h.host->Run();
  EXPECT_EQ(wake_ups_seen_by_closure, 0);
  EXPECT_EQ(window_wake_ups, 1);
}

// A nested message loop that takes the thread's wake-up, as Windows' move and
// size loop or the browser's start-up wait do: the closure still runs while
// that loop runs, without a later Dispatch.
TEST(Dispatch, AWakeUpTakenByAnotherLoopDoesNotStrandTheClosure) {
  discardQuit();
  HostUnderTest h = makeHost();
  bool ran = false;
  std::thread other([&]() { h.host->Dispatch([&]() { ran = true; }); });
  other.join();
  // The nested loop takes every message and dispatches it; a thread message
  // dispatches to nothing.
  pumpUntil([&]() { return ran; });
  EXPECT_TRUE(ran);
  ::DestroyWindow(h.host->hwnd());
}

TEST(Dispatch, ANestedLoopInsideAClosureKeepsTheQueueOrder) {
  discardQuit();
  HostUnderTest h = makeHost();
  std::vector<std::string> events;
  h.host->Dispatch([&]() {
    events.push_back("first starts");
    // A queued closure while this one runs a loop of its own, such as a dialog.
    h.host->Dispatch([&]() { events.push_back("third"); });
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    events.push_back("first ends");
  });
  h.host->Dispatch([&]() { events.push_back("second"); });
  quitWhen(h.host, [&]() { return events.size() == 4; });
  h.host->Run();
  EXPECT_EQ(events, (std::vector<std::string>{"first starts", "first ends", "second", "third"}));
  ::DestroyWindow(h.host->hwnd());
}

TEST(Dispatch, WakeUpsDuringTheBrowsersStartUpWaitRunTheirClosures) {
  discardQuit();
  bool ran = false;
  bool ran_inside_embed = false;
  HostUnderTest h = makeHost(defaultHostOptions(), [&](RecordingBrowser& b) {
    b.during_embed = [&]() {
      webview* host = getWindowContext(b.embedded_window);
      std::thread other([&]() { host->Dispatch([&]() { ran = true; }); });
      other.join();
      pumpUntil([&]() { return ran; });  // the start-up wait's own loop
      ran_inside_embed = ran;
    };
  });
  ASSERT_NE(h.host, nullptr);
  EXPECT_TRUE(ran_inside_embed);
  ::DestroyWindow(h.host->hwnd());
}

TEST(Closing, CloseButtonDestroyAndDestroyTwiceEndTheLoopOnce) {
  const struct {
    const char* name;
    std::function<void(webview*)> close;
  } cases[] = {
      {"close command", [](webview* host) { ::PostMessageW(host->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Destroy", [](webview* host) { host->Destroy(); }},
      {"Destroy twice",
       [](webview* host) {
         host->Destroy();
         host->Destroy();
       }},
  };
  for (const auto& c : cases) {
    discardQuit();
    HostUnderTest h = makeHost();
    c.close(h.host);
    h.host->Run();
    EXPECT_FALSE(::IsWindow(h.host->hwnd())) << c.name;
    // Nothing is left that would end a second loop.
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << c.name;
    h.host->Destroy();  // after the window is gone: no effect
    pumpPending();
  }
}

}  // namespace
}  // namespace webview2::testing
