// The window thread's message loop and the queue through which other threads
// hand it work.

#include <memory>
#include <vector>

#include "webview2/host.h"
#include "webview2/log.h"
#include "webview2/w32/w32.h"

namespace webview2 {
namespace {

constexpr UINT kWakeUp = WM_APP;

// The hosts constructed on this thread, and the hook that watches this thread's
// message retrieval for wake-ups. Other message loops (Windows' move and size
// loop, modal dialogs, the browser's start-up wait) take thread messages off
// the queue and drop them; the hook sees every retrieval, in any loop, so a
// wake-up never strands its closures.
struct ThreadWakeUps {
  std::vector<webview*> hosts;
  HHOOK hook = nullptr;
  ~ThreadWakeUps() {
    if (hook != nullptr) ::UnhookWindowsHookEx(hook);
  }
};

thread_local ThreadWakeUps thread_wake_ups;

LRESULT CALLBACK onMessageRetrieved(int code, WPARAM removal, LPARAM message) noexcept {
  if (code == HC_ACTION && removal == PM_REMOVE) {
    const auto* msg = reinterpret_cast<const MSG*>(message);
    if (msg->hwnd == nullptr && msg->message == kWakeUp) {
      for (webview* host : thread_wake_ups.hosts) host->drainDispatchQueue();
    }
  }
  return ::CallNextHookEx(nullptr, code, removal, message);
}

}  // namespace

void watchWakeUpsOnThisThread(webview& host) {
  thread_wake_ups.hosts.push_back(&host);
  if (thread_wake_ups.hook == nullptr) {
    thread_wake_ups.hook =
        ::SetWindowsHookExW(WH_GETMESSAGE, &onMessageRetrieved, nullptr, ::GetCurrentThreadId());
    if (thread_wake_ups.hook == nullptr) {
      log::Println("Warning: dispatched work may wait while another message loop runs: " +
                   w32::ErrorText(::GetLastError()));
    }
  }
}

void webview::drainDispatchQueue() noexcept {
  if (quit_) return;
  if (draining_) {
    // A closure runs a message loop of its own and that loop took a wake-up.
    // Running newer closures now would overtake the ones still waiting in the
    // current drain: wake the thread again once this drain is over instead.
    wakeDeferred_ = true;
    return;
  }
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(m_);
    work.swap(dispatchq_);
  }
  draining_ = true;
  for (auto& closure : work) {
    try {
      closure();
    } catch (...) {
      log::Println("Warning: a dispatched closure threw an exception");
    }
  }
  draining_ = false;
  if (wakeDeferred_) {
    wakeDeferred_ = false;
    w32::PostThreadMessageW(mainthread_, kWakeUp, 0, 0);
  }
}

void webview::Run() {
  w32::Msg msg{};
  for (;;) {
    const BOOL got = w32::GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) {
      log::Println("Warning: leaving the message loop: GetMessageW failed: " +
                   w32::ErrorText(::GetLastError()));
      return;
    }
    if (msg.Message == kWakeUp) {
      drainDispatchQueue();
    } else if (msg.Message == WM_QUIT) {
      quit_ = true;
      return;
    }
    HWND root = w32::GetAncestor(reinterpret_cast<HWND>(msg.Hwnd), GA_ROOT);
    if (w32::IsDialogMessage(root, &msg) != 0) continue;
    w32::TranslateMessage(&msg);
    w32::DispatchMessageW(&msg);
  }
}

void webview::Dispatch(std::function<void()> closure) {
  {
    std::lock_guard lock(m_);
    dispatchq_.push_back(std::move(closure));
  }
  w32::PostThreadMessageW(mainthread_, kWakeUp, 0, 0);
}

}  // namespace webview2
