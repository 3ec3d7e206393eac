#pragma once

// A page's notification text as the balloon may hold it. Portable.

#include <cstddef>
#include <string>
#include <string_view>

namespace webview2 {

// What the notification-area balloon holds, terminator excluded
// (NOTIFYICONDATAW's szInfoTitle and szInfo).
inline constexpr std::size_t kBalloonTitleUnits = 63;
inline constexpr std::size_t kBalloonBodyUnits = 255;

// `text` (UTF-16, as the runtime hands it out) fit for a balloon: control
// characters removed (a tab or line break becomes one space, so words stay
// apart), unpaired surrogates become U+FFFD, and text longer than
// `max_units` cut on a character boundary and ended with "…" within the
// limit. Nothing in it is interpreted.
std::u16string BalloonText(std::u16string_view text, std::size_t max_units);

}  // namespace webview2
