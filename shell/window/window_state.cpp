/*
 * Holds the text form of the window and zoom records and the geometry that puts a saved window
 * back on today's monitors, without calling Windows. A frame is first turned from workspace to
 * screen coordinates, then formatted as one line of numbers behind a header. Reading back is
 * strict: a wrong header, a number out of range or any text left over refuses the whole record.
 * restoreSavedWindow then finds the same monitor, rescales the frame to its present DPI and fits
 * it into the work area. The parsers and the formatters share the limits below, so a change to a
 * header or a field's place must be made on both sides.
 */
#include "shell/window/window_state.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tarnwick {
namespace {

using webview2::Point;
using webview2::Rect;

constexpr std::string_view kHeader = "tarnwick-window 1";
// Far beyond any desktop, far within 32 bits: arithmetic on these never overflows.
constexpr std::int64_t kCoordinateLimit = 1'000'000;
constexpr std::int64_t kSizeLimit = 100'000;
// A lower bound above zero also keeps rescale from dividing by zero, as the saved DPI is its
// divisor.
constexpr std::uint32_t kLowestDpi = 48;
constexpr std::uint32_t kHighestDpi = 1536;
constexpr std::size_t kLongestRecord = 256;
constexpr std::string_view kZoomHeader = "tarnwick-zoom 1";
// The browser's zoom range, in thousandths.
constexpr std::int64_t kLeastZoom = 250;
constexpr std::int64_t kMostZoom = 5000;

// Reads one space-led decimal integer: digits, with a leading '-' allowed.
bool readNumber(std::string_view& text, std::int64_t& value) {
  // This space also closes the header: after "tarnwick-window 12" the text left begins with "2",
  // so it is refused and not read as format 1.
  if (text.empty() || text.front() != ' ') return false;
  text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == ' ') return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, value);
  // A number too large for 64 bits is reported as an error here, not wrapped.
  if (error != std::errc() || end == first) return false;
  // Leaves the text at whatever follows the number, where the next call expects its own space.
  text.remove_prefix(static_cast<std::size_t>(end - first));
  return true;
}

bool plausibleRect(const Rect& r) {
  const auto inRange = [](std::int32_t v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; };
  if (!inRange(r.Left) || !inRange(r.Top) || !inRange(r.Right) || !inRange(r.Bottom)) return false;
  const std::int64_t width = static_cast<std::int64_t>(r.Right) - r.Left;
  const std::int64_t height = static_cast<std::int64_t>(r.Bottom) - r.Top;
  return width > 0 && height > 0 && width <= kSizeLimit && height <= kSizeLimit;
}

bool sameRect(const Rect& a, const Rect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Strict comparisons: rectangles that only share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// `length` taken from one DPI to another, rounded half away from zero.
std::int64_t rescale(std::int64_t length, std::uint32_t from, std::uint32_t to) {
  // Half the divisor is added away from zero before the division, which truncates. From 192 to 96
  // DPI a length of 3 gives (288 + 96) / 192 = 2, and -3 gives -2.
  const std::int64_t product = length * to;
  const std::int64_t half = from / 2;
  return (product >= 0 ? product + half : product - half) / from;
}

}  // namespace

// The offset between workspace and screen differs by monitor, so each monitor's own is tried and
// the one whose shifted frame covers most of that monitor wins. With a taskbar of 40 pixels at the
// top, a workspace top of 100 becomes 140. A frame that lands on no monitor is returned unchanged.
Rect screenFrameFromWorkspace(const Rect& workspace_frame, const std::vector<MonitorNow>& monitors) {
  Rect best = workspace_frame;
  std::int64_t best_area = 0;
  for (const MonitorNow& m : monitors) {
    const std::int64_t dx = std::int64_t{m.Work.Left} - m.Bounds.Left;
    const std::int64_t dy = std::int64_t{m.Work.Top} - m.Bounds.Top;
    const std::int64_t left = workspace_frame.Left + dx, top = workspace_frame.Top + dy;
    const std::int64_t right = workspace_frame.Right + dx, bottom = workspace_frame.Bottom + dy;
    const std::int64_t width =
        std::min<std::int64_t>(right, m.Bounds.Right) - std::max<std::int64_t>(left, m.Bounds.Left);
    const std::int64_t height =
        std::min<std::int64_t>(bottom, m.Bounds.Bottom) - std::max<std::int64_t>(top, m.Bounds.Top);
    // The signs are tested first, since two negative extents would multiply to a positive area. On
    // equal areas the earlier monitor stays.
    if (width <= 0 || height <= 0 || width * height <= best_area) continue;
    const auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(left) || !fits(top) || !fits(right) || !fits(bottom)) continue;
    best_area = width * height;
    best = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
            static_cast<std::int32_t>(bottom)};
  }
  return best;
}

std::string formatSavedWindow(const SavedWindow& saved) {
  std::string text(kHeader);
  // The order is the format: parseSavedWindow reads the frame at 0 to 3, the maximised flag at 4,
  // the monitor at 5 to 8 and the DPI at 9.
  for (const std::int64_t value :
       {std::int64_t{saved.Frame.Left}, std::int64_t{saved.Frame.Top}, std::int64_t{saved.Frame.Right},
        std::int64_t{saved.Frame.Bottom}, std::int64_t{saved.Maximized ? 1 : 0}, std::int64_t{saved.Monitor.Left},
        std::int64_t{saved.Monitor.Top}, std::int64_t{saved.Monitor.Right}, std::int64_t{saved.Monitor.Bottom},
        std::int64_t{saved.Dpi}}) {
    text += ' ';
    text += std::to_string(value);
  }
  text += '\n';
  return text;
}

std::optional<SavedWindow> parseSavedWindow(std::string_view text) {
  if (text.size() > kLongestRecord || !text.starts_with(kHeader)) return std::nullopt;
  text.remove_prefix(kHeader.size());
  std::int64_t values[10];
  for (std::int64_t& value : values) {
    if (!readNumber(text, value)) return std::nullopt;
    // Checked before the values are narrowed to 32 bits below, so those casts lose nothing.
    if (value < -kCoordinateLimit || value > kCoordinateLimit) return std::nullopt;
  }
  // The final newline may be missing, but anything else after the tenth number refuses the record.
  if (text == "\n") text.remove_prefix(1);
  if (!text.empty()) return std::nullopt;
  const auto rect = [&values](int at) {
    return Rect{static_cast<std::int32_t>(values[at]), static_cast<std::int32_t>(values[at + 1]),
                static_cast<std::int32_t>(values[at + 2]), static_cast<std::int32_t>(values[at + 3])};
  };
  SavedWindow saved;
  saved.Frame = rect(0);
  if (values[4] != 0 && values[4] != 1) return std::nullopt;
  saved.Maximized = values[4] == 1;
  saved.Monitor = rect(5);
  if (values[9] < kLowestDpi || values[9] > kHighestDpi) return std::nullopt;
  saved.Dpi = static_cast<std::uint32_t>(values[9]);
  if (!plausibleRect(saved.Frame) || !plausibleRect(saved.Monitor)) return std::nullopt;
  return saved;
}

std::string formatSavedZoom(double zoom) {
  // Adding a half makes the cast round to nearest: 1.25 gives 1250.5 and is stored as 1250. A zoom
  // of 0.2 gives 200.5, below the range, and is stored as 1000; a NaN fails both comparisons and
  // ends there too.
  const double thousandths = zoom * 1000.0 + 0.5;
  // Outside the range (or not a number) it would be refused when read back.
  const std::int64_t value =
      thousandths >= kLeastZoom && thousandths < kMostZoom + 1 ? static_cast<std::int64_t>(thousandths) : 1000;
  return std::string(kZoomHeader) + ' ' + std::to_string(value) + '\n';
}

double parseSavedZoom(std::string_view text) {
  if (text.size() > kLongestRecord || !text.starts_with(kZoomHeader)) return 1.0;
  text.remove_prefix(kZoomHeader.size());
  std::int64_t value = 0;
  if (!readNumber(text, value)) return 1.0;
  if (text == "\n") text.remove_prefix(1);
  if (!text.empty() || value < kLeastZoom || value > kMostZoom) return 1.0;
  return static_cast<double>(value) / 1000.0;
}

std::optional<RestoredWindow> restoreSavedWindow(const SavedWindow& saved, const std::vector<MonitorNow>& monitors,
                                                 Point minimum96) {
  // Checked here as well as in the parser, because a SavedWindow can be built without it and the
  // arithmetic below relies on these ranges.
  if (!plausibleRect(saved.Frame) || !plausibleRect(saved.Monitor)) return std::nullopt;
  if (saved.Dpi < kLowestDpi || saved.Dpi > kHighestDpi) return std::nullopt;
  // The bounds must match exactly, so a monitor whose resolution or position on the desktop has
  // changed counts as gone.
  const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                    [&saved](const MonitorNow& m) { return sameRect(m.Bounds, saved.Monitor); });
  if (monitor == monitors.end()) return std::nullopt;
  if (!overlaps(saved.Frame, saved.Monitor)) return std::nullopt;
  const Rect& work = monitor->Work;
  const std::int64_t work_width = static_cast<std::int64_t>(work.Right) - work.Left;
  const std::int64_t work_height = static_cast<std::int64_t>(work.Bottom) - work.Top;
  if (work_width <= 0 || work_height <= 0) return std::nullopt;
  // With an implausible DPI from the monitor the saved one stands in, and rescale then leaves the
  // lengths as they were.
  const std::uint32_t dpi = monitor->Dpi < kLowestDpi || monitor->Dpi > kHighestDpi ? saved.Dpi : monitor->Dpi;

  const Point minimum = webview2::scaleForDpi(minimum96, dpi);
  std::int64_t width = rescale(static_cast<std::int64_t>(saved.Frame.Right) - saved.Frame.Left, saved.Dpi, dpi);
  std::int64_t height = rescale(static_cast<std::int64_t>(saved.Frame.Bottom) - saved.Frame.Top, saved.Dpi, dpi);
  // The work area is applied last and so wins over the minimum. This also keeps the upper bounds
  // of the clamps below from falling under their lower ones, which std::clamp does not allow.
  width = std::min<std::int64_t>(std::max<std::int64_t>(width, minimum.X), work_width);
  height = std::min<std::int64_t>(std::max<std::int64_t>(height, minimum.Y), work_height);
  // Only the distance from the monitor's corner is rescaled, not the desktop coordinate. On a
  // monitor starting at 1920, a left edge of 2020 saved at 96 DPI becomes 1920 + 150 = 2070 at
  // 144.
  std::int64_t left =
      monitor->Bounds.Left + rescale(static_cast<std::int64_t>(saved.Frame.Left) - saved.Monitor.Left, saved.Dpi, dpi);
  std::int64_t top =
      monitor->Bounds.Top + rescale(static_cast<std::int64_t>(saved.Frame.Top) - saved.Monitor.Top, saved.Dpi, dpi);
  // Moves the frame wholly into the work area: with one from 0 to 1920 and a width of 1000, a left
  // edge of 1500 becomes 920.
  left = std::clamp<std::int64_t>(left, work.Left, work.Right - width);
  top = std::clamp<std::int64_t>(top, work.Top, work.Bottom - height);
  RestoredWindow restored;
  restored.Frame = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                    static_cast<std::int32_t>(left + width), static_cast<std::int32_t>(top + height)};
  restored.Maximized = saved.Maximized;
  return restored;
}

}  // namespace tarnwick
