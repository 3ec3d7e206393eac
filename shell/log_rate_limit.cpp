#include "shell/log_rate_limit.h"

#include <array>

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

PageLineLimit::Decision PageLineLimit::Admit(bool page_caused, std::uint64_t now_ms) {
  Decision decision;
  if (minute_start_ms_ && now_ms - *minute_start_ms_ >= kMinuteMs) {
    if (dropped_ != 0) {
      decision.dropped_note = "Warning: " + std::to_string(dropped_) +
                              " log lines caused by the page were left out (at most " +
                              std::to_string(kLinesPerMinute) + " a minute)";
    }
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
