#pragma once

// One running Tarnwick per profile folder in a user's session: two browsers
// on one profile folder fail, so a second start hands over to the first.

#include <windows.h>

#include <string>

#include "webview2/base/error.h"

namespace tarnwick {

// The claim that this process is the one instance for a profile folder: a
// named file mapping in the session's Local\ namespace (instanceObjectName),
// which also carries the window a later start brings forward. Held until the
// process ends, so the profile stays claimed while the browser shuts down.
class InstanceClaim {
 public:
  InstanceClaim() = default;
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;
  ~InstanceClaim();

  enum class Outcome { First, AnotherRuns, Failed };

  // Claims `profile_path` (the folder, which must exist: its final path names
  // the claim, so every spelling of one folder meets the same object). An
  // error only with Outcome::Failed.
  webview2::Result<Outcome> Claim(const std::string& profile_path) noexcept;

  // The first instance: tells later starts which window to bring forward,
  // or that there is none (null, once the window is being destroyed).
  void PublishWindow(HWND window) noexcept;

  // A later start: waits up to `timeout_ms` for the first instance's window,
  // checks that it belongs to a process running this same program, restores
  // it if minimised and brings it to the front. False when no such window
  // turned up (the first instance is starting or shutting down). Nothing is
  // sent to the first instance: it is only shown and activated.
  bool BringFirstWindowForward(DWORD timeout_ms) noexcept;

 private:
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
};

}  // namespace tarnwick
