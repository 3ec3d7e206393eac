#include "webview2/offline/retry_schedule.h"

#include <gtest/gtest.h>

namespace webview2::offline {
namespace {

// The waits double from 2 s to the minute, each within a fifth of its base,
// and stay at the minute; seeds give different spreads.
TEST(RetrySchedule, WaitsGrowToAMinuteWithJitter) {
  const std::uint32_t bases[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  bool spread = false;
  for (std::uint64_t seed : {1ull, 42ull, 0xfeedull, 0ull}) {
    RetrySchedule schedule(seed);
    RetrySchedule other(seed + 7);
    for (std::uint32_t base : bases) {
      const std::uint32_t wait = schedule.AfterFailure();
      EXPECT_GE(wait, base - base / 5) << "seed " << seed;
      EXPECT_LE(wait, std::min<std::uint32_t>(base + base / 5, kLongestWaitMs)) << "seed " << seed;
      if (wait != other.AfterFailure()) spread = true;
    }
  }
  EXPECT_TRUE(spread) << "two windows must not wait alike";
}

TEST(RetrySchedule, AnAnswerStartsAgainAtTheFirstWait) {
  RetrySchedule schedule(3);
  for (int i = 0; i < 6; ++i) schedule.AfterFailure();
  schedule.Reset();
  EXPECT_LE(schedule.AfterFailure(), kFirstWaitMs + kFirstWaitMs / 5);
}

// A fake clock: minimised, one try a minute; shown, a due try goes at once.
TEST(RetrySchedule, MinimisedTriesAtMostOnceAMinute) {
  RetrySchedule schedule(5);
  EXPECT_EQ(schedule.HoldFor(true, 1000), 0u) << "nothing tried yet";
  schedule.Tried(1000);
  EXPECT_EQ(schedule.HoldFor(true, 3000), 58000u);
  EXPECT_EQ(schedule.HoldFor(false, 3000), 0u);
  EXPECT_EQ(schedule.HoldFor(true, 61000), 0u);
  EXPECT_EQ(schedule.HoldFor(true, 500), 0u) << "a clock that went back holds nothing";
}

}  // namespace
}  // namespace webview2::offline
