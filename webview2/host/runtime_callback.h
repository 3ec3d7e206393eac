#pragma once

// Whether one of the runtime's callbacks is on this thread's stack. Closures
// queued for the window thread never run inside one: a nested message loop
// there (a modal box opened by a bound function, say) would otherwise run
// them, and their calls into the runtime, in the middle of the runtime's own
// event, which it does not support. Portable, so the queue's rule is tested
// natively.

namespace webview2 {

class RuntimeCallbackScope {
 public:
  // Asks this thread's loop for a drain; set by the host for its thread.
  using WakeUp = void (*)() noexcept;

  RuntimeCallbackScope() noexcept { ++State().depth; }
  ~RuntimeCallbackScope() {
    ThreadState& state = State();
    if (--state.depth == 0 && state.put_off) {
      state.put_off = false;
      if (state.wake_up != nullptr) state.wake_up();
    }
  }
  RuntimeCallbackScope(const RuntimeCallbackScope&) = delete;
  RuntimeCallbackScope& operator=(const RuntimeCallbackScope&) = delete;

  static bool Active() noexcept { return State().depth > 0; }
  // A drain was asked for inside a callback: once the outermost callback has
  // returned, the thread's wake-up asks for it again.
  static void PutOffUntilReturn() noexcept { State().put_off = true; }
  static void SetWakeUp(WakeUp wake_up) noexcept { State().wake_up = wake_up; }

 private:
  struct ThreadState {
    int depth = 0;
    bool put_off = false;
    WakeUp wake_up = nullptr;
  };
  static ThreadState& State() noexcept {
    thread_local ThreadState state;
    return state;
  }
};

}  // namespace webview2
