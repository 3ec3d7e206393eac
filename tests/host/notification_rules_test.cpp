/*
 * Checks, without any window or real timer, the rules for when a balloon may be shown and what
 * text it may hold. Time is passed in as plain millisecond numbers, so each arrival or wake is one
 * call whose returned step names the ids to close, the id to show and when to wake next. The
 * caller must carry out that step and call back at the wake time. The text cases are independent
 * of the pacing ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "webview2/host/notification_pacing.h"
#include "webview2/host/notification_text.h"

namespace webview2 {
namespace {

using Ids = std::vector<std::uint64_t>;

TEST(NotificationPacing, OneBalloonPerGapTheNewestWaitingIsShownWhenTheWaitEnds) {
  NotificationPacing pacing(2000);
  auto step = pacing.Arrive(1, 0);
  EXPECT_EQ(step.show, 1u);
  EXPECT_EQ(step.close, Ids{});
  EXPECT_FALSE(step.wake_at);

  step = pacing.Arrive(2, 100);  // within the gap: waits
  EXPECT_FALSE(step.show);
  EXPECT_EQ(step.wake_at, 2000u);
  step = pacing.Arrive(3, 200);  // takes the waiting one's place
  EXPECT_EQ(step.close, Ids{2});
  EXPECT_FALSE(step.show);
  EXPECT_EQ(step.wake_at, 2000u);

  step = pacing.Wake(1999);  // early: nothing yet
  EXPECT_FALSE(step.show);
  EXPECT_EQ(step.wake_at, 2000u);
  step = pacing.Wake(2000);
  // Balloon 1 is closed only now, in the same step that shows 3; while 2 and 3 waited it stayed
  // up.
  EXPECT_EQ(step.close, Ids{1});  // the one shown is replaced
  EXPECT_EQ(step.show, 3u);
  EXPECT_EQ(pacing.Shown(), 3u);
  EXPECT_FALSE(pacing.Waiting());
  EXPECT_FALSE(pacing.Wake(5000).show);
}

TEST(NotificationPacing, AFloodShowsAtMostOnePerGapAndClosesEveryOtherOnce) {
  NotificationPacing pacing(2000);
  std::vector<std::uint64_t> shown_at;
  std::multiset<std::uint64_t> closed;
  std::uint64_t wake = 0;
  // Plays the host's part: collects closed ids in a multiset, so that a repeated close stays
  // countable.
  const auto apply = [&](const NotificationPacing::Step& step, std::uint64_t now) {
    closed.insert(step.close.begin(), step.close.end());
    if (step.show) shown_at.push_back(now);
    if (step.wake_at) wake = *step.wake_at;
  };
  // 50 in a loop, 10 ms apart, with the host's timer firing when asked.
  for (std::uint64_t id = 1, now = 0; id <= 50; ++id, now += 10) {
    if (wake != 0 && now >= wake) {
      apply(pacing.Wake(now), now);
      wake = 0;
    }
    apply(pacing.Arrive(id, now), now);
  }
  // Arrivals stop at 490 ms, before the wake at 2000. This last wake closes 1 and shows 50; ids 2
  // to 49 were each closed when a newer one took their place, which makes 49.
  apply(pacing.Wake(wake), wake);
  for (std::size_t i = 1; i < shown_at.size(); ++i) EXPECT_GE(shown_at[i] - shown_at[i - 1], 2000u);
  EXPECT_EQ(pacing.Shown(), 50u) << "the newest is the one left showing";
  EXPECT_EQ(closed.size(), 49u);
  EXPECT_EQ(std::set<std::uint64_t>(closed.begin(), closed.end()).size(), closed.size()) << "one closed twice";
  EXPECT_EQ(closed.count(50), 0u);
}

TEST(NotificationPacing, AnEndedNotificationIsForgottenOnce) {
  NotificationPacing pacing(2000);
  pacing.Arrive(1, 0);
  pacing.Arrive(2, 10);
  EXPECT_TRUE(pacing.End(2));   // the page closed the waiting one
  EXPECT_FALSE(pacing.End(2));  // a second close of it is nothing
  // The gap is over, but 2 was the only one waiting, so nothing is left to show.
  EXPECT_FALSE(pacing.Wake(2000).show);
  EXPECT_TRUE(pacing.End(1));
  EXPECT_FALSE(pacing.Shown());
  EXPECT_FALSE(pacing.End(7));
  // A shown balloon that ended leaves the gap standing.
  EXPECT_FALSE(pacing.Arrive(3, 1000).show);
  pacing.Forget();
  EXPECT_FALSE(pacing.Waiting());
  // Notification 3 was waiting when everything was forgotten, so 4 does not report it as replaced.
  EXPECT_EQ(pacing.Arrive(4, 2000).close, Ids{});
}

// Lengths count UTF-16 units and the ellipsis is part of the limit: five units cut to 4 leave
// three and the ellipsis, while a limit of 0 leaves no room even for that.
TEST(BalloonText, ControlsGoLongTextIsCutOnACharacterBoundary) {
  const struct {
    const char* name;
    std::u16string in;
    std::size_t max;
    std::u16string out;
  } cases[] = {
      {"plain", u"New message", 63, u"New message"},
      {"controls removed", u"a\u0007b\u001bc\u009bd\u007f", 63, u"abcd"},
      {"line breaks and tabs are one space", u"one\r\n\ttwo\n", 63, u"one two "},
      {"at the limit", u"abcd", 4, u"abcd"},
      {"over the limit", u"abcde", 4, u"abc\u2026"},
      {"a pair is never split", u"ab\U0001F600", 3, u"ab\u2026"},
      {"a pair kept whole", u"a\U0001F600bc", 4, u"a\U0001F600\u2026"},
      {"unpaired surrogates",
       u"a\xD800"
       u"b\xDC00",
       63, u"a\uFFFDb\uFFFD"},
      {"markup is text", u"<b>&amp;</b>", 63, u"<b>&amp;</b>"},
      {"no room", u"abc", 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string got = BalloonText(c.in, c.max);
    EXPECT_EQ(got, c.out);
    EXPECT_LE(got.size(), c.max);
  }
  const std::u16string long_body(100000, u'x');
  // Exactly the limit, not merely below it: cutting plain text wastes no unit.
  EXPECT_EQ(BalloonText(long_body, kBalloonBodyUnits).size(), kBalloonBodyUnits);
}

}  // namespace
}  // namespace webview2
