/*
 * Carries a callable through a thread's message queue as a heap pointer in lParam. Post makes the
 * message-only window on first use and queues the pointer; WindowProc takes it back, runs it and
 * frees it. The callable belongs to Post until it is queued, then to the message, then to
 * WindowProc or the destructor.
 */
#include "webview2/edge/posted_work.h"

#include <memory>
#include <new>

#include "webview2/log.h"

namespace webview2::edge {
namespace {

constexpr wchar_t kClassName[] = L"TarnwickPostedWork";
constexpr UINT kRunWork = WM_APP + 1;

}  // namespace

// Must run on the thread that made the window: PeekMessageW and DestroyWindow serve only that
// thread's windows.
PostedWork::~PostedWork() {
  if (window_ == nullptr) return;
  // Work still queued for this window is dropped with it: its owner is gone.
  MSG pending;
  // Destroying the window discards its messages but not the callables they point to.
  while (::PeekMessageW(&pending, window_, kRunWork, kRunWork, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(pending.lParam);
  }
  ::DestroyWindow(window_);
}

bool PostedWork::EnsureWindow() noexcept {
  if (window_ != nullptr) return true;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &PostedWork::WindowProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  // Registered once per process; a second registration fails harmlessly.
  ::RegisterClassExW(&window_class);
  window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance,
                              nullptr);
  return window_ != nullptr;
}

bool PostedWork::Post(std::function<void()> work) {
  if (!EnsureWindow()) return false;
  auto owned = std::unique_ptr<std::function<void()>>(new (std::nothrow) std::function<void()>(std::move(work)));
  if (!owned) return false;
  if (!::PostMessageW(window_, kRunWork, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
  // The message owns the callable from here; a failed post returns earlier and frees it.
  owned.release();
  return true;
}

LRESULT CALLBACK PostedWork::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message != kRunWork) return ::DefWindowProcW(window, message, wparam, lparam);
  // Takes ownership before the call, so a throwing callable is freed too.
  const std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
  try {
    (*work)();
  } catch (const std::exception& e) {
    log::Println(std::string("Warning: posted browser work failed: ") + e.what());
  } catch (...) {
    log::Println("Warning: posted browser work failed");
  }
  return 0;
}

}  // namespace webview2::edge
