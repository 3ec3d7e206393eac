#pragma once

// The window as it was when the user last closed it: the record kept in the
// app's folder, read back strictly, and fitted to the monitors there are at
// the next start. Kept apart from Win32 so it is tested natively.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/base/window_geometry.h"

namespace tarnwick {

// All rectangles are in physical screen pixels.
struct SavedWindow {
  webview2::Rect Frame;    // the outer frame of the restored (not maximised) window
  bool Maximized = false;  // whether it was maximised
  webview2::Rect Monitor;  // the whole monitor it was on
  std::uint32_t Dpi = 96;  // that monitor's scale then
};

struct MonitorNow {
  webview2::Rect Bounds;
  webview2::Rect Work;  // the part the taskbar leaves free
  std::uint32_t Dpi = 96;
};

struct RestoredWindow {
  webview2::Rect Frame;
  bool Maximized = false;
};

// GetWindowPlacement gives a top-level window's restored frame in workspace
// coordinates: shifted by the taskbar (or another docked bar) at the top or
// left of the monitor the window is on. The frame in screen coordinates: the
// shift of the monitor on which the shifted frame then lies (the most of
// it); unshifted when it lies on none of them.
webview2::Rect screenFrameFromWorkspace(const webview2::Rect& workspace_frame, const std::vector<MonitorNow>& monitors);

// One line of text: "tarnwick-window 1" then the frame, 0 or 1, the monitor
// and the DPI, separated by spaces.
std::string formatSavedWindow(const SavedWindow& saved);

// The record in `text`, or nullopt for anything but exactly what
// formatSavedWindow writes with plausible values: another version, missing or
// extra fields, signs or digits out of place, empty or inverted rectangles,
// sizes or coordinates beyond what any screen has, a DPI outside 48..1536.
std::optional<SavedWindow> parseSavedWindow(std::string_view text);

// Where the saved window goes now: on the monitor whose bounds are the saved
// monitor's, its size and offset in the monitor scaled from the saved DPI to
// the monitor's present one, grown to `minimum96` (a size at 96 DPI) and
// then cut to and moved into the monitor's work area. Nullopt (the caller's
// default place) when that monitor is gone or the saved frame lay wholly
// outside it.
std::optional<RestoredWindow> restoreSavedWindow(const SavedWindow& saved, const std::vector<MonitorNow>& monitors,
                                                 webview2::Point minimum96);

// The page zoom, kept beside the window in a record of its own, so that one
// bad record never costs the other: "tarnwick-zoom 1" and the zoom in
// thousandths (1250 for 125%), rounded to the nearest.
std::string formatSavedZoom(double zoom);

// The zoom in `text`, or 1 (100%) for anything but exactly what
// formatSavedZoom writes with a zoom within the browser's 25% to 500%.
double parseSavedZoom(std::string_view text);

}  // namespace tarnwick
