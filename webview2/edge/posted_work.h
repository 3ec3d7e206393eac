#pragma once

// Work that must not run inside a runtime callback (releasing the runtime's
// objects inside their own event, or opening a nested message loop there,
// which the runtime does not support) is posted to the window thread's loop
// through a message-only window and runs once the callback has returned.

#include <windows.h>

#include <functional>

namespace webview2::edge {

class PostedWork {
 public:
  PostedWork() = default;
  PostedWork(const PostedWork&) = delete;
  PostedWork& operator=(const PostedWork&) = delete;
  ~PostedWork();

  // Runs `work` from the calling thread's message loop, after the current
  // callback. False when the message could not be posted (no window could
  // be made, or the thread's queue is full); `work` then does not run.
  bool Post(std::function<void()> work);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  bool EnsureWindow() noexcept;

  HWND window_ = nullptr;
};

}  // namespace webview2::edge
