/*
 * Recognises page-caused lines by their opening words and rations them by the minute, handing back
 * the count of dropped lines once the minute has passed.
 */
#include "shell/log_rate_limit.h"

#include <array>
#include <cstdio>

namespace tarnwick {

bool IsPageCausedLine(std::string_view message) {
  constexpr std::array<std::string_view, 2> kOpenings{
      "invalid RPC message: ",
      "Warning: the default browser could not be opened",
  };
  for (std::string_view opening : kOpenings) {
    if (message.substr(0, opening.size()) == opening) return true;
  }
  return false;
}

std::string DroppedPageLinesNote(std::uint64_t dropped) {
  char text[128];
  std::snprintf(text, sizeof text, "Warning: %llu log lines caused by the page were left out (at most %u a minute)",
                static_cast<unsigned long long>(dropped), PageLineLimit::kLinesPerMinute);
  return text;
}

PageLineLimit::Decision PageLineLimit::Admit(bool page_caused, std::uint64_t now_ms) {
  Decision decision;
  // Any line can end the minute, page-caused or not. With a start at 5000, a line at 65000 ends
  // it; had 25 page lines come before, 20 were kept and this decision reports 5.
  if (minute_start_ms_ && now_ms - *minute_start_ms_ >= kMinuteMs) {
    decision.dropped_before = dropped_;
    minute_start_ms_.reset();
    kept_ = 0;
    dropped_ = 0;
  }
  // Other lines are always kept and never start a minute.
  if (!page_caused) return decision;
  if (!minute_start_ms_) minute_start_ms_ = now_ms;
  if (kept_ < kLinesPerMinute) {
    ++kept_;
  } else {
    ++dropped_;
    decision.keep = false;
  }
  return decision;
}

}  // namespace tarnwick
