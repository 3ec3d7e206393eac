// A page's web notifications against the simulated runtime: the app's shown
// from the host's notification-area icon in the runtime's report order,
// paced, and every other origin's refused. Wine sends no balloon messages:
// the tests send the version-4 callbacks Windows sends.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chromium_fixture.h"
#include "webview2/base/log.h"

namespace {

using namespace chromium_test;
using webview2::NotificationArea;

constexpr char kInvalidState[] = "0x8007139F";

// The body is derived from the title, so a test names only what it tells notifications apart by.
// The origin defaults to the app's own; pass another to make a notice that has to be refused.
Json Notice(const char* title, const char* origin = "https://app.test") {
  return {{"event", "notification"}, {"title", title}, {"body", "body of " + std::string(title)}, {"origin", origin}};
}

// An embedding whose host has a notification-area icon and takes the app's
// notifications, with `events` raised on the start page.
struct Notifying {
  // The script is merged before the embedding is made from it. update() works on top-level keys,
  // so an `extra` holding "pages" would replace the events instead of adding to them. The
  // constructor only sets options; a test may still change them until it calls Embed().
  explicit Notifying(Json events, Json extra = Json::object(), std::uint32_t gap_ms = 2000)
      : e([&] {
          Json script = {{"pages", {{kStart, std::move(events)}}}};
          script.update(extra);
          return script;
        }()) {
    e.options.NavigationAllowed = OwnHost;
    e.options.PageNotifications = webview2::HostOptions::Notifications{gap_ms};
    e.notifications = std::make_unique<NotificationArea>(e.window, 0, L"Tarnwick test");
    // A plain pointer beside the owner: e.notifications keeps the object alive, so this one is
    // good only as long as `e` is.
    notification_area = e.notifications.get();
  }
  // What Windows sends the window for the icon (NOTIFYICON_VERSION_4).
  void Balloon(UINT event) {
    // In version 4 the low word of lParam is the event and the high word the icon's id, here 1;
    // wParam would carry the anchor point, which is sent as 0. SendMessageW returns once the
    // window has handled it, and Pump() then runs whatever that posted.
    SendMessageW(e.window, NotificationArea::kCallbackMessage, 0, MAKELPARAM(event, 1));
    Pump();
  }
  // Counts only reports that ended with `result`, by default those the runtime accepted. To prove
  // that no report was tried at all, search by method alone, as several tests do.
  std::size_t Reports(const char* method, int notification, const char* result = "0x0") {
    return e.files.Find({{"method", method}, {"notification", notification}, {"result", result}}).size();
  }
  // `nth` counts from zero in the order the trace recorded the events. Call it after Open(): at()
  // throws when fewer notifications have arrived.
  int IdOf(int nth) {
    const auto received = e.files.Find({{"type", "event"}, {"name", "NotificationReceived"}});
    return received.at(nth)["notification"].get<int>();
  }
  Embedding e;
};

TEST(ChromiumNotifications, AnAppPagesNotificationIsHandledFirstShownThenClickedAndClosedOnce) {
  Notifying n(Json::array({Notice("Hello")}));
  ASSERT_TRUE(n.e.Embed());
  n.e.Open();
  const int id = n.IdOf(0);
  const int handled = n.e.files.SeqOf(
      {{"object", "ICoreWebView2NotificationReceivedEventArgs"}, {"method", "put_Handled"}, {"value", 1}});
  // Zero would satisfy both comparisons below without proving any order, so the test stops here.
  ASSERT_NE(handled, 0);
  EXPECT_LT(handled, n.e.files.SeqOf({{"method", "get_Title"}})) << "Handled is set before anything else";
  EXPECT_LT(handled, n.e.files.SeqOf({{"method", "ReportShown"}}));
  EXPECT_EQ(n.e.files.Find({{"type", "outcome"}, {"event", "NotificationReceived"}}).at(0)["defaultUI"], false);
  EXPECT_EQ(n.Reports("ReportShown", id), 1u);
  EXPECT_TRUE(n.e.notifications->Present()) << "the icon is there for the balloon";

  // One click is worth two reports, the click and then the close, because the balloon is gone
  // after it.
  n.Balloon(NIN_BALLOONUSERCLICK);
  EXPECT_EQ(n.Reports("ReportClicked", id), 1u);
  EXPECT_EQ(n.Reports("ReportClosed", id), 1u);
  // A late timeout of the same balloon reports nothing more.
  n.Balloon(NIN_BALLOONTIMEOUT);
  // The filter has neither id nor result, so a second close would be counted even if the runtime
  // had turned it down.
  EXPECT_EQ(n.e.files.Find({{"method", "ReportClosed"}}).size(), 1u);
  EXPECT_EQ(n.e.files.Find({{"result", kInvalidState}}).size(), 0u) << "no report out of the runtime's order";
}

TEST(ChromiumNotifications, ABalloonThatTimesOutOrIsDismissedEndsWithOneClose) {
  for (const UINT ending : {UINT{NIN_BALLOONTIMEOUT}, UINT{NIN_BALLOONHIDE}}) {
    SCOPED_TRACE(ending);
    Notifying n(Json::array({Notice("Hello")}));
    ASSERT_TRUE(n.e.Embed());
    n.e.Open();
    n.Balloon(ending);
    // The same ending is sent twice on purpose: the second finds nothing shown and must not add a
    // close.
    n.Balloon(ending);
    EXPECT_EQ(n.Reports("ReportClosed", n.IdOf(0)), 1u);
    EXPECT_EQ(n.e.files.Find({{"method", "ReportClicked"}}).size(), 0u);
  }
}

TEST(ChromiumNotifications, OtherOriginsAreRefusedUnshownAndLoggedOncePerOrigin) {
  // Static, so that the observer's lambda can reach it without a capture and still convert to a
  // plain function pointer. It outlives one run of the test, hence the clear().
  static std::vector<std::pair<std::string, webview2::log::LineKind>> lines;
  lines.clear();
  webview2::log::SetLineObserver(
      [](std::string_view line, webview2::log::LineKind kind) noexcept { lines.emplace_back(line, kind); });
  // Three notices from two origins: three outcomes are expected below, but only two log lines, as
  // ads.test comes twice.
  Notifying n(Json::array({Notice("Ad", "https://ads.test"), Notice("Ad again", "https://ads.test"),
                           Notice("Other", "https://other.test")}));
  ASSERT_TRUE(n.e.Embed());
  n.e.Open();
  webview2::log::SetLineObserver(nullptr);
  const auto outcomes = n.e.files.Find({{"type", "outcome"}, {"event", "NotificationReceived"}});
  ASSERT_EQ(outcomes.size(), 3u);
  for (const Json& outcome : outcomes) EXPECT_EQ(outcome["defaultUI"], false) << "the runtime never shows it";
  EXPECT_EQ(n.e.files.Find({{"method", "ReportShown"}}).size(), 0u);
  EXPECT_FALSE(n.e.notifications->Present());
  std::vector<std::string> refused;
  // Embedding and opening may log other lines, so only those about notifications are compared.
  for (const auto& [line, kind] : lines) {
    if (line.find("notification of") == std::string::npos) continue;
    refused.push_back(line);
    EXPECT_EQ(kind, webview2::log::LineKind::PageCaused);
  }
  EXPECT_EQ(refused,
            (std::vector<std::string>{"A notification of https://ads.test was refused: not one of the app's pages",
                                      "A notification of https://other.test was refused: not one of the app's pages"}));
}

TEST(ChromiumNotifications, WithoutTheOptionOrOnAnOlderRuntimeTheRuntimeShowsThem) {
  const struct {
    const char* name;
    bool option;
    Json extra;
  } cases[] = {
      {"option not set", false, Json::object()},
      {"a runtime without ICoreWebView2_24", true, {{"coreWebView2_24", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Notifying n(Json::array({Notice("Hello")}), c.extra);
    // The fixture's constructor has set the option already; it has to be taken back before Embed()
    // to count as not set.
    if (!c.option) n.e.options.PageNotifications.reset();
    ASSERT_TRUE(n.e.Embed());
    n.e.Open();
    EXPECT_EQ(n.e.files.Find({{"method", "add_NotificationReceived"}}).size(), 0u);
    EXPECT_EQ(n.e.files.Find({{"type", "outcome"}, {"event", "NotificationReceived"}}).at(0)["defaultUI"], true);
    EXPECT_FALSE(static_cast<bool>(n.e.Browser().Failure()));
  }
}

// With six notices and a gap of 300 ms, n1 is shown at once and n2 to n6 arrive during the wait.
// When it ends n6 is shown, n2 to n5 are closed unshown, and n1 is closed because n6 takes its
// place: two shown, five closed.
TEST(ChromiumNotifications, AFloodShowsOnePerGapClosesTheOnesBetweenAndShowsTheNewestLast) {
  Json events = Json::array();
  for (int i = 1; i <= 6; ++i) events.push_back(Notice(("n" + std::to_string(i)).c_str()));
  Notifying n(events, Json::object(), 300);
  ASSERT_TRUE(n.e.Embed());
  n.e.Open();
  EXPECT_EQ(n.e.files.Find({{"method", "ReportShown"}}).size(), 1u) << "one balloon within the gap";
  // Twice the gap, so the wait has surely ended, and a wrongly queued second balloon would have
  // had time to show up.
  PumpFor(600);
  const auto shown = n.e.files.Find({{"method", "ReportShown"}, {"result", "0x0"}});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["notification"], n.IdOf(0));
  EXPECT_EQ(shown[1]["notification"], n.IdOf(5)) << "the newest, when the wait ended";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n.Reports("ReportClosed", n.IdOf(i)), 1u) << i;
  EXPECT_EQ(n.Reports("ReportClosed", n.IdOf(5)), 0u) << "the one shown stays";
  EXPECT_EQ(n.e.files.Find({{"result", kInvalidState}}).size(), 0u);
}

TEST(ChromiumNotifications, ThePagesCloseTakesTheBalloonDownAndClosesOnce) {
  Notifying n(Json::array({Notice("Hello"), Json{{"event", "closeNotification"}}}));
  ASSERT_TRUE(n.e.Embed());
  n.e.Open();
  const int id = n.IdOf(0);
  EXPECT_EQ(n.Reports("ReportShown", id), 1u);
  EXPECT_EQ(n.Reports("ReportClosed", id), 1u);
  // The close was already reported when the page asked for it, so this message must not lead to
  // another.
  n.Balloon(NIN_BALLOONHIDE);  // Windows' word that the balloon went
  EXPECT_EQ(n.e.files.Find({{"method", "ReportClosed"}}).size(), 1u);
}

TEST(ChromiumNotifications, ARendererCrashWhileShownReportsNothingOnTheDeadNotification) {
  Notifying n(Json::array({Notice("Hello"), Json{{"event", "processFailed"}, {"kind", 1}, {"times", 1}}}));
  ASSERT_TRUE(n.e.Embed());
  n.e.Open();
  // Leaves time for the process failure to be delivered before the balloon's messages come in.
  PumpFor(200);
  n.Balloon(NIN_BALLOONUSERCLICK);
  n.Balloon(NIN_BALLOONTIMEOUT);
  // Both messages above concern a balloon whose notification went with its renderer, so neither
  // may be passed on.
  EXPECT_EQ(n.e.files.Find({{"dead", true}}).size(), 0u) << "a report reached a dead notification";
  EXPECT_EQ(n.e.files.Find({{"method", "ReportClicked"}}).size(), 0u);
  EXPECT_FALSE(static_cast<bool>(n.e.Browser().Failure()));
}

TEST(ChromiumNotifications, AClickOnTheIconBringsTheWindowBack) {
  Notifying n(Json::array({Notice("Hello")}));
  ASSERT_TRUE(n.e.Embed());
  n.e.Open();
  ShowWindow(n.e.window, SW_MINIMIZE);
  Pump();
  // Without this, a window that never was minimised would pass the check after the click.
  ASSERT_TRUE(IsIconic(n.e.window));
  n.Balloon(NIN_SELECT);
  EXPECT_FALSE(IsIconic(n.e.window));
  EXPECT_EQ(n.e.files.Find({{"method", "ReportClicked"}}).size(), 0u) << "the icon is not the balloon";
  EXPECT_GE(n.e.files.Find({{"object", "ICoreWebView2Controller"}, {"method", "MoveFocus"}}).size(), 1u);
}

}  // namespace
