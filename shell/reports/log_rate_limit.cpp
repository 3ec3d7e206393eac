/*
 * Counts page-caused lines minute by minute and decides which are kept; no timer runs, so a minute
 * that is over is closed by the next call, whatever caused its line.
 */
#include "shell/reports/log_rate_limit.h"

#include <cstdio>

namespace tarnwick {

std::string DroppedPageLinesNote(std::uint64_t dropped) {
  char text[128];
  std::snprintf(text, sizeof text, "Warning: %llu log lines caused by the page were left out (at most %u a minute)",
                static_cast<unsigned long long>(dropped), PageLineLimit::kLinesPerMinute);
  return text;
}

PageLineLimit::Decision PageLineLimit::Admit(bool page_caused, std::uint64_t now_ms) {
  Decision decision;
  // With a start of 5000, a call at 64999 is still inside the minute and 65000 ends it.
  if (minute_start_ms_ && now_ms - *minute_start_ms_ >= kMinuteMs) {
    decision.dropped_before = dropped_;
    minute_start_ms_.reset();
    kept_ = 0;
    dropped_ = 0;
  }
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
