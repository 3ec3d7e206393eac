#pragma once

// The host window's notification-area icon and its one balloon. The icon is
// added with the first balloon and stays until the window goes (or Remove):
// a click on it brings the window back, as on the balloon. A restarted
// Explorer (TaskbarCreated) gets it again. Window thread only.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace webview2 {

class NotificationArea {
 public:
  // What the user (or the system, or the pacing timer) did.
  enum class Event {
    BalloonClicked,  // NIN_BALLOONUSERCLICK
    BalloonEnded,    // NIN_BALLOONTIMEOUT or NIN_BALLOONHIDE: gone unclicked
    IconClicked,     // the icon chosen with the mouse or the keyboard
    Wake,            // the timer set with WakeAfter fired
  };
  // The callback message Windows sends the window for the icon.
  static constexpr UINT kCallbackMessage = WM_APP + 0x4E1;

  NotificationArea(HWND window, std::uintptr_t icon_id, std::wstring tip) noexcept;
  ~NotificationArea();
  NotificationArea(const NotificationArea&) = delete;
  NotificationArea& operator=(const NotificationArea&) = delete;

  // Shows a balloon (replacing any other) with text already fit for it
  // (notification_text.h), adding the icon first if need be; false when the
  // shell refused either.
  bool ShowBalloon(std::u16string_view title, std::u16string_view body) noexcept;
  // Takes the balloon down, the icon staying.
  void HideBalloon() noexcept;
  // The icon goes (the window closes): nothing more is shown.
  void Remove() noexcept;
  bool Present() const noexcept { return added_; }

  // One Wake event after `delay_ms` (a later call moves it); a timer of the
  // window's own, so it needs no loop of its own.
  void WakeAfter(std::uint32_t delay_ms) noexcept;

  // The taskbar button flashes until the window comes forward, when the
  // window is not in front; nothing when it is.
  void AskForAttention() noexcept;
  // The window restored if minimised and brought forward.
  void BringForward() noexcept;

  // Hears every Event; may be empty. Set by whoever shows the balloons.
  void Listen(std::function<void(Event)> listener) { listener_ = std::move(listener); }
  bool Listens() const noexcept { return static_cast<bool>(listener_); }

  // The window procedure's part: true when `message` was the icon's.
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

 private:
  bool Add() noexcept;
  void Tell(Event event) noexcept;

  HWND window_;
  std::uintptr_t icon_id_;
  std::wstring tip_;
  UINT taskbar_created_;
  bool added_ = false;
  std::function<void(Event)> listener_;
};

}  // namespace webview2
