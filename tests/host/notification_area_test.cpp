// The host window's notification-area icon, on Wine's real notification
// area: there while a balloon needs it and gone with the window however it
// closes, back after Explorer restarts, and Windows' version-4 callbacks (which
// Wine does not send: the test sends them) heard as the events they are.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/host/host_fixture.h"

namespace webview2::testing {
namespace {

// Whether the shell holds the window's icon: it takes a change only to an
// icon it has.
bool IconShown(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(NotificationArea, TheIconComesWithTheFirstBalloonAndGoesWithTheWindowHoweverItCloses) {
  for (const bool by_close : {true, false}) {
    SCOPED_TRACE(by_close ? "WM_CLOSE" : "DestroyWindow");
    HostUnderTest h = makeHost();
    HWND window = h.host->hwnd();
    NotificationArea* area = h.host->Notifications();
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(IconShown(window)) << "no icon before a notification needs it";
    ASSERT_TRUE(area->ShowBalloon(u"Title", u"Body"));
    EXPECT_TRUE(IconShown(window));
    if (by_close) {
      ::SendMessageW(window, WM_CLOSE, 0, 0);
    } else {
      ::DestroyWindow(window);
    }
    pumpPending();
    discardQuit();
    EXPECT_FALSE(IconShown(window)) << "the icon outlived its window";
    EXPECT_EQ(h.host->Notifications(), nullptr);
  }
}

TEST(NotificationArea, ARestartedExplorerGetsTheIconBack) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  NotificationArea* area = h.host->Notifications();
  ASSERT_TRUE(area->ShowBalloon(u"Title", u"Body"));
  // What a new Explorer knows of the old one's icons: nothing.
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = window;
  gone.uID = 1;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &gone));
  ASSERT_FALSE(IconShown(window));
  ::SendMessageW(window, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(IconShown(window));
  ::DestroyWindow(window);
  pumpPending();
  discardQuit();
}

TEST(NotificationArea, VersionFourCallbacksAndTheTimerAreHeardAsTheirEvents) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  NotificationArea* area = h.host->Notifications();
  using Event = NotificationArea::Event;
  std::vector<Event> heard;
  area->Listen([&heard](Event event) { heard.push_back(event); });
  const struct {
    WORD message;
    WORD icon;
    std::vector<Event> expected;
  } cases[] = {
      {NIN_BALLOONUSERCLICK, 1, {Event::BalloonClicked}},
      {NIN_BALLOONTIMEOUT, 1, {Event::BalloonEnded}},
      {NIN_BALLOONHIDE, 1, {Event::BalloonEnded}},
      {NIN_SELECT, 1, {Event::IconClicked}},
      {NIN_KEYSELECT, 1, {Event::IconClicked}},
      {NIN_BALLOONUSERCLICK, 2, {}},  // another icon's
      {WM_MOUSEMOVE, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    heard.clear();
    ::SendMessageW(window, NotificationArea::kCallbackMessage, MAKEWPARAM(10, 10), MAKELPARAM(c.message, c.icon));
    EXPECT_EQ(heard, c.expected);
  }
  heard.clear();
  area->WakeAfter(30);
  pumpUntil([&heard] { return !heard.empty(); });
  EXPECT_EQ(heard, std::vector<Event>{Event::Wake});
  ::Sleep(80);
  pumpPending();
  EXPECT_EQ(heard.size(), 1u) << "the timer fires once";
  ::DestroyWindow(window);
  pumpPending();
  discardQuit();
}

TEST(NotificationArea, AClickBringsAMinimisedWindowBack) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  ::ShowWindow(window, SW_MINIMIZE);
  pumpPending();
  ASSERT_TRUE(::IsIconic(window));
  h.host->Notifications()->BringForward();
  pumpPending();
  EXPECT_FALSE(::IsIconic(window));
  ::DestroyWindow(window);
  pumpPending();
  discardQuit();
}

}  // namespace
}  // namespace webview2::testing

namespace webview2::testing {
namespace {

// Wine's taskbar list does nothing: what the program asked of it is read back.
TEST(TaskbarBadge, TheOverlayAskedForIsTheCountItsDescriptionAndIsSetAgainForANewButton) {
  HostUnderTest h = makeHost();
  HWND window = h.host->hwnd();
  EXPECT_EQ(h.host->AppBadgeShown(), nullptr) << "nothing before a page asks";
  const struct {
    const char* name;
    AppBadge badge;
    bool overlay;
    const char* label;
    const char* description;
  } cases[] = {
      {"three", AppBadge{3}, true, "3", "3 unread"},         {"twelve", AppBadge{12}, true, "9+", "12 unread"},
      {"a dot", AppBadge{std::nullopt}, true, "", "unread"}, {"cleared", AppBadge{0}, false, "", ""},
      {"nine", AppBadge{9}, true, "9", "9 unread"},
  };
  int times = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.host->SetAppBadge(c.badge);
    const TaskbarBadge::Asked& asked = h.host->AppBadgeShown()->LastAsked();
    EXPECT_EQ(asked.overlay, c.overlay);
    EXPECT_EQ(asked.label, c.label);
    EXPECT_EQ(asked.description, c.description);
    EXPECT_EQ(asked.times, ++times);
  }
  ::SendMessageW(window, ::RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
  const TaskbarBadge::Asked& again = h.host->AppBadgeShown()->LastAsked();
  EXPECT_EQ(again.times, times + 1) << "a new button gets the overlay again";
  EXPECT_EQ(again.label, "9");
  ::DestroyWindow(window);
  pumpPending();
  discardQuit();
}

}  // namespace
}  // namespace webview2::testing
