#pragma once

// The window's size, position and maximised state kept between runs in the
// app's folder (window_state.h for the record and its checks).

#include <windows.h>

#include <optional>
#include <string>

#include "shell/window/window_state.h"
#include "webview2/base/window_geometry.h"

namespace tarnwick {

// The record's path: "window-placement" in `app_folder`.
std::string windowPlacementPath(const std::string& app_folder);

// Where the window opens: the record fitted to the monitors there are now.
// Nullopt (the default place) when the record is missing, unreadable,
// corrupt, or for a monitor that is gone.
std::optional<RestoredWindow> loadWindowPlacement(const std::string& app_folder, webview2::Point minimum96) noexcept;

// Records where `window` is: its restored frame, whether it is maximised,
// the monitor that frame is on and that monitor's DPI. Written to a
// temporary file that then replaces the record, so a crash or a full disk
// leaves the old record or none, never half of one. A failure is logged and
// otherwise ignored: the window closes all the same.
void saveWindowPlacement(const std::string& app_folder, HWND window) noexcept;

// The page zoom the user left: "zoom" in `app_folder`, 1 (100%) when it is
// missing or not a valid record (window_state.h).
double loadZoom(const std::string& app_folder) noexcept;

// Records the zoom as saveWindowPlacement records the window: whole or not
// at all; a failure is logged.
void saveZoom(const std::string& app_folder, double zoom) noexcept;

}  // namespace tarnwick
