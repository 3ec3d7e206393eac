// The window thread's message loop and the queue through which other threads
// hand it work.

#include "webview2/host/dispatch_queue.h"
#include "webview2/host/host.h"
#include "webview2/base/log.h"
#include "webview2/host/runtime_callback.h"
#include "webview2/base/win32.h"

namespace webview2 {
namespace {

constexpr UINT kWakeUp = WM_APP;

// The queues of the hosts constructed on this thread, and the hook that
// watches this thread's message retrieval for wake-ups. Other message loops
// (Windows' move and size loop, modal dialogs, the browser's start-up wait)
// take thread messages off the queue and drop them; the hook sees every
// retrieval, in any loop, so a wake-up never strands its closures.
struct ThreadWakeUps {
  ThreadQueues queues;
  HHOOK hook = nullptr;
  // The hook drained for the message just retrieved.
  bool drained = false;
  ~ThreadWakeUps() {
    if (hook != nullptr) ::UnhookWindowsHookEx(hook);
  }
};

thread_local ThreadWakeUps thread_wake_ups;

LRESULT CALLBACK onMessageRetrieved(int code, WPARAM removal, LPARAM message) noexcept {
  if (code == HC_ACTION && removal == PM_REMOVE) {
    const auto* msg = reinterpret_cast<const MSG*>(message);
    // A lost wake-up is made good by whatever message comes next.
    if ((msg->hwnd == nullptr && msg->message == kWakeUp) || thread_wake_ups.queues.AnyWakeUpLost()) {
      thread_wake_ups.queues.DrainAll();
      thread_wake_ups.drained = true;
    }
    // Inside the host loop's turn, this is another loop: it takes over, and
    // what the turn queued gets a wake-up for that loop to run it by.
    if (LoopTurn::TakeOver()) thread_wake_ups.queues.WakeUpOwed();
  }
  return ::CallNextHookEx(nullptr, code, removal, message);
}

void wakeUpThisThread() noexcept {
  ::PostThreadMessageW(::GetCurrentThreadId(), kWakeUp, 0, 0);
}

}  // namespace

void watchWakeUpsOnThisThread(webview& host) {
  thread_wake_ups.queues.Add(&host.dispatchQueue());
  RuntimeCallbackScope::SetWakeUp(&wakeUpThisThread);
  if (thread_wake_ups.hook == nullptr) {
    thread_wake_ups.hook = ::SetWindowsHookExW(WH_GETMESSAGE, &onMessageRetrieved, nullptr, ::GetCurrentThreadId());
    if (thread_wake_ups.hook == nullptr) {
      log::Println("Warning: dispatched work may wait while another message loop runs: " +
                   w32::ErrorText(::GetLastError()));
    }
  }
}

void stopWatchingWakeUps(webview& host) noexcept {
  thread_wake_ups.queues.Remove(&host.dispatchQueue());
}

Error webview::Run() {
  MSG msg{};
  for (;;) {
    thread_wake_ups.drained = false;
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) {
      log::Println("Warning: leaving the message loop: GetMessageW failed: " + w32::ErrorText(::GetLastError()));
      dispatchq_.Close();
      return browser_.Failure();
    }
    // Once is enough: a second drain for the same wake-up would run at once
    // what the first one's closures dispatched, and each closure that
    // dispatches again would leave one more wake-up queued ahead of
    // everything posted later, the browser's events among them.
    if (!thread_wake_ups.drained && (msg.message == kWakeUp || dispatchq_.WakeUpLost())) {
      dispatchq_.Drain();
    }
    if (msg.message == WM_QUIT) {
      // Nothing will run what is still queued: release it now, and anything
      // dispatched from here on.
      dispatchq_.Close();
      return browser_.Failure();
    }
    {
      // What this thread queues while the message is handled (a page call's
      // reply, inside the browser's event) runs as soon as it returns, with
      // no wake-up message to wait for.
      const LoopTurn turn(thread_wake_ups.queues);
      HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
      if (::IsDialogMessageW(root, &msg) == 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    // After the turn: what these closures queue asks for a wake-up, and so
    // waits behind the messages already queued.
    thread_wake_ups.queues.RunOwed();
  }
}

bool webview::Dispatch(std::function<void()> closure) {
  return dispatchq_.Push(std::move(closure));
}

void webview::Terminate() {
  // The quit message ends the window thread's loop, whoever asks for it.
  if (::GetCurrentThreadId() == mainthread_) {
    ::PostQuitMessage(0);
  } else {
    ::PostThreadMessageW(mainthread_, WM_QUIT, 0, 0);
  }
}

}  // namespace webview2
