#pragma once

// One running Tarnwick per profile folder in a user's session: two browsers
// on one profile folder fail, so a second start hands over to the first.

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "webview2/base/error.h"
#include "webview2/base/handle.h"

namespace tarnwick {

// What a later start found of the first instance: its process, and the
// windows it has published so far that really are its own (null until then).
struct FirstInstance {
  DWORD process_id = 0;
  HWND window = nullptr;    // the app's window
  HWND receiver = nullptr;  // the window that takes links (link_handover.h)
};

// The claim that this process is the one instance for a profile folder: a
// named file mapping (instanceObjectName) in a private namespace that only
// this user's processes can create, which also carries the first instance's
// process and windows. Held until the process ends, so the profile stays
// claimed while the browser shuts down.
class InstanceClaim {
 public:
  InstanceClaim() = default;
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;
  ~InstanceClaim();

  enum class Outcome {
    First,       // this process holds the claim
    HandedOver,  // another Tarnwick runs and took what `hand_over` gave it
    NotTrusted,  // the name is held by a program that is not Tarnwick
    NoWindow,    // another Tarnwick runs but showed no window in time
    Failed,      // an error; nothing is known
  };

  // Claims `profile_path` (the folder, which must exist: its final path names
  // the claim, so every spelling of one folder meets the same object). When a
  // Tarnwick already holds it, calls `hand_over` with what it has published
  // until that returns true, watching its process meanwhile: once it has
  // exited, this process claims the name itself. Holds nothing of another's
  // claim while it waits, so a later start is never turned away by a waiting
  // one. An error only with Outcome::Failed.
  using HandOver = std::function<bool(const FirstInstance& first)>;
  webview2::Result<Outcome> Claim(const std::string& profile_path, const HandOver& hand_over,
                                  DWORD timeout_ms) noexcept;

  // The first instance: tells later starts which windows to hand over to, or
  // that there are none (null, once the window is being destroyed).
  void PublishWindow(HWND window) noexcept;
  void PublishReceiver(HWND receiver) noexcept;

 private:
  HANDLE namespace_ = nullptr;
  webview2::w32::UniqueHandle mapping_;
  void* view_ = nullptr;
};

// A later start: restores the first instance's window if minimised and
// brings it to the front. Nothing is sent to the first instance.
void bringForward(HWND window) noexcept;

}  // namespace tarnwick
