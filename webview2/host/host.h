#pragma once

// The host object behind WebView. Internal to the library and its tests.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "webview2/bridge/bindings.h"
#include "webview2/host/browser.h"
#include "webview2/host/dispatch_queue.h"
#include "webview2/host/notification_area.h"
#include "webview2/host/taskbar_badge.h"
#include "webview2/base/window_geometry.h"
#include "webview2/webview.h"

namespace webview2 {

class webview final : public WebView {
 public:
  // Steps of construction that need no window: the browser is borrowed and
  // must outlive the host (in the shell both live until the process ends).
  webview(browser& embedded, bool autofocus);
  // Only for hosts whose window is gone and whose thread runs no loop for
  // them any more; the product's host lives until the process ends.
  ~webview() override;

  // Registers the class, creates, configures, registers, shows and focuses the
  // window, then embeds the browser. An error when the window cannot be
  // created or the browser cannot be embedded.
  Error CreateWithOptions(const WindowSpec& window_spec);

  // The window procedure's work for a window registered to this host.
  LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  DispatchQueue& dispatchQueue() noexcept { return dispatchq_; }
  // Queues `closure` for the window thread, as Dispatch does; false when the
  // loop has ended and it will never run.
  bool RunLater(std::function<void()> closure) { return dispatchq_.Push(std::move(closure)); }

  // Answers one message that the page posted: its reply goes through
  // Dispatch to the browser's Eval. Window thread, inside the message event.
  void msgcb(std::string_view message) noexcept;

  using WebView::Bind;
  Error Bind(std::string_view name, BoundFunction function) override;
  void Destroy() override;
  bool Dispatch(std::function<void()> closure) override;
  void Eval(std::string_view script) override;
  void Init(std::string_view script) override;
  void Navigate(std::string_view url) override;
  Error Run() override;
  void SetHtml(std::string_view html) override;
  void SetSize(std::intptr_t width, std::intptr_t height, Hint hint) override;
  void SetTitle(std::string_view title) override;
  void Terminate() override;
  void* Window() override;
  std::string Url() override;
  double Zoom() override;

  // The page entered or left fullscreen: the window covers its monitor
  // without caption and frame, or is given back the style and placement it
  // had before. Window thread.
  void SetPageFullScreen(bool full_screen) noexcept;
  bool PageFullScreen() const noexcept { return full_screen_; }

  // The window's notification-area icon, made on first use with the window's
  // icon and title (notification_host.cpp); null once the window is
  // destroyed, which removes the icon.
  NotificationArea* Notifications() noexcept;
  // The page's unread count on the taskbar button (notification_host.cpp).
  void SetAppBadge(const AppBadge& badge) noexcept;
  const TaskbarBadge* AppBadgeShown() const noexcept { return badge_.get(); }

  // Null once the window is destroyed.
  HWND hwnd() const noexcept { return hwnd_.load(); }
  Point minsz() const noexcept { return minsz_; }
  Point maxsz() const noexcept { return maxsz_; }
  // The scale the window is drawn at, by which the recorded limits are multiplied.
  std::uint32_t dpi() const noexcept { return dpi_; }

 private:
  // Cleared when the window is destroyed, so a later Destroy cannot reach
  // another window that Windows gave the same handle value. Any thread may
  // read it (Destroy).
  std::atomic<HWND> hwnd_{nullptr};
  DWORD mainthread_ = 0;
  browser& browser_;
  bool autofocus_;
  // Whether the window is minimised, by the last WM_SIZE.
  bool minimised_ = false;
  // While a title-bar click holds the keys in the window itself.
  bool holding_focus_ = false;
  // The page's fullscreen, and the window as it was before it.
  bool full_screen_ = false;
  LONG_PTR style_before_full_screen_ = 0;
  WINDOWPLACEMENT placement_before_full_screen_{};
  Point maxsz_{0, 0};
  Point minsz_{0, 0};
  std::uint32_t dpi_ = 96;
  std::function<void(std::uintptr_t window)> closing_;
  std::function<void(std::uintptr_t window)> session_ending_;
  std::uintptr_t icon_id_ = 0;
  std::string icon_tip_;
  std::unique_ptr<NotificationArea> notifications_;
  std::unique_ptr<TaskbarBadge> badge_;
  // Functions that pages may call. The registry has a lock of its own, held
  // for a lookup only, so binding never waits for the dispatch queue.
  Bindings bindings_;
  DispatchQueue dispatchq_;
};

// The window procedure of the class "webview".
LRESULT CALLBACK wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Constructs a host around `embedded` and creates its window: NewWithOptions
// without choosing the browser. Null when CreateWithOptions fails.
webview* newHost(const HostOptions& options, browser& embedded);

// Makes sure that wake-ups which another message loop of this thread takes
// (a modal loop, the browser's start-up wait) still drain the hosts' queues.
void watchWakeUpsOnThisThread(webview& host);
void stopWatchingWakeUps(webview& host) noexcept;

}  // namespace webview2
