#pragma once

// The app's unread count on the window's taskbar button: an overlay icon
// (ITaskbarList3::SetOverlayIcon) drawn for 1 to 9 and "9+", or a dot, with
// "N unread" for screen readers; set again when Explorer makes the button
// anew (TaskbarButtonCreated). Window thread only.

#include <windows.h>

#include <shobjidl.h>
#include <wrl/client.h>

#include <string>

#include "webview2/bridge/app_badge.h"

namespace webview2 {

class TaskbarBadge {
 public:
  explicit TaskbarBadge(HWND window) noexcept;
  ~TaskbarBadge();
  TaskbarBadge(const TaskbarBadge&) = delete;
  TaskbarBadge& operator=(const TaskbarBadge&) = delete;

  // Shows `badge` (a count of 0 takes the overlay away).
  void Set(const AppBadge& badge) noexcept;

  // What was last asked of the taskbar, as it was asked: Wine's taskbar list
  // does nothing, so this is what a test can see.
  struct Asked {
    bool overlay = false;  // an icon, or none (cleared)
    std::string label;
    std::string description;
    int times = 0;  // every SetOverlayIcon asked for, the re-sets included
  };
  const Asked& LastAsked() const noexcept { return asked_; }

  // The window procedure's part; never swallows the message.
  void HandleMessage(UINT message) noexcept;

 private:
  void Apply() noexcept;

  HWND window_;
  UINT button_created_;
  Microsoft::WRL::ComPtr<ITaskbarList3> taskbar_;
  bool taskbar_asked_ = false;
  AppBadge badge_{0};
  HICON icon_ = nullptr;
  Asked asked_;
};

}  // namespace webview2
