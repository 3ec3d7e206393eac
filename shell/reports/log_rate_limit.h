#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The line that tells how many page-caused lines were dropped in a minute.
std::string DroppedPageLinesNote(std::uint64_t dropped);

// Keeps a page from filling the capped log: otherwise it could rotate the
// runtime's version and a crash report's line out of both files within
// seconds. At most kLinesPerMinute page-caused lines are kept in each minute
// (counted from the first such line); the rest are counted, and the count
// is reported once that minute is over, before the next line written.
class PageLineLimit {
 public:
  static constexpr std::uint64_t kMinuteMs = 60'000;
  static constexpr unsigned kLinesPerMinute = 20;

  struct Decision {
    bool keep = true;
    // When not 0: the lines dropped in the minute that is over, to be told
    // (DroppedPageLinesNote) before this line.
    std::uint64_t dropped_before = 0;
  };

  // For a line logged at `now_ms` (a monotonic clock).
  Decision Admit(bool page_caused, std::uint64_t now_ms);

 private:
  std::optional<std::uint64_t> minute_start_ms_;
  unsigned kept_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace tarnwick
