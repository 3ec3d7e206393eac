#pragma once

// What the program keeps of its window for the next start, read from the
// window and the browser at the moment it is kept, never from an event's
// listener that may not have run yet: where the window is, and the zoom the
// browser keeps. Kept on close, when Windows ends the session (which ends
// the process without a close), and before a browser that failed for good
// ends the program.

#include <windows.h>

#include <optional>
#include <string>

#include "shell/window/window_state.h"
#include "webview2/base/window_geometry.h"
#include "webview2/webview.h"

namespace tarnwick {

class KeptWindow {
 public:
  // The records in `app_folder` (window_placement.h).
  explicit KeptWindow(std::string app_folder);

  // As last kept: where the window opens (nullopt: its default place), and
  // the zoom the browser starts at.
  std::optional<RestoredWindow> Placement(webview2::Point minimum96) const noexcept;
  double Zoom() const noexcept { return zoom_; }

  // The host, once made: its zoom and page are read from then on.
  void Watch(webview2::WebView* view) noexcept { view_ = view; }

  // Records where `window` is, and the browser's zoom when it is not the one
  // last kept. Window thread.
  void Keep(HWND window) noexcept;

  // The page the browser shows, or `otherwise` before it shows any.
  std::string Page(const std::string& otherwise) const;

 private:
  std::string app_folder_;
  double zoom_;
  webview2::WebView* view_ = nullptr;
};

}  // namespace tarnwick
