// The program's own page when the app's server goes away, against the real
// browser and with real timing: the shipped Tarnwick.exe under Wine, headless
// Chromium behind the stand-in (its own reload of error pages off, so only the
// program's tries can bring a page back), the local site taken down and up.
// What is asserted comes from the page (its reports to the site) and from the
// window's pixels.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tarnwick/build_settings.h"
#include "webview2/base/scope_exit.h"
#include "tests/chromium_runtime/site_run.h"

namespace tarnwick::testing {
namespace {

const std::string kApp = tarnwick::settings::kAppHost;
constexpr COLORREF kStartPage = RGB(31, 111, 74);    // site/start.html
constexpr COLORREF kLinkPage = RGB(90, 60, 140);     // site/offline_link.html
constexpr COLORREF kLinkedPage = RGB(200, 150, 40);  // site/offline_linked.html

std::wstring ShippedProgram() {
  return ThisProgramFolder() + L"\\" + TARNWICK_CHROMIUM_E2E_TARNWICK;
}

// Mid-session the server goes and the user follows a link of the page (a
// real click from the X server): the program's page, and once the server is
// back, by itself, the page the link led to, not the start page.
TEST(RealBrowserOffline, AFollowedLinkLandsOnItsPageOnceTheSiteIsBack) {
  ASSERT_FALSE(EnvironmentText("TARNWICK_SITE_REPORTS").empty()) << "run through with_site.sh";
  SiteRun run(ShippedProgram(), StandInLayout::kBrowserFolder, "offline_link");
  const ScopeExit site_up([] { SetSiteDown(false); });
  ASSERT_TRUE(run.Start({WithoutChromiumsOwnReload()})) << "the program showed no window";
  ASSERT_FALSE(run.WaitForReport("loaded", kApp).is_null()) << "the page with the link never loaded";
  ASSERT_NE(run.View(), nullptr);
  ASSERT_TRUE(ShowsWithin(run, kLinkPage, 30000)) << "the link's page is not what the window shows";

  SetSiteDown(true);
  ASSERT_TRUE(XInput(PointerToMiddle(run.View()) + L" click 1")) << "xdotool could not be started";
  EXPECT_TRUE(ShowsWithin(run, kOfflineButton, kSiteTimeoutMs)) << "the program's page never showed";
  EXPECT_FALSE(FindColour(run.View(), kLinkPage)) << "the failed page's predecessor is still shown";
  EXPECT_TRUE(run.ReportsOf("linked-loaded").empty());

  SetSiteDown(false);
  const Json landed = run.WaitForReport("linked-loaded", kApp, 30000);
  ASSERT_FALSE(landed.is_null()) << "the linked page did not come back by itself";
  EXPECT_EQ(landed.value("value", ""), "https://" + kApp + "/offline_linked?from=link#onward");
  EXPECT_EQ(run.ReportsOf("loaded").size(), 1u) << "the start page was loaded again";
  EXPECT_TRUE(ShowsWithin(run, kLinkedPage, 10000)) << "the linked page is not what the window shows";
  EXPECT_FALSE(FindColour(run.View(), kOfflineButton)) << "the program's page is still shown";

  const ChildResult result = run.Close();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  EXPECT_NE(result.stderr_text.find("The app's page answers again"), std::string::npos) << result.stderr_text;
}

// One start of the shipped program, the site down or up: the time from its
// window being found to the screen showing `colour` in it.
ULONGLONG WindowToColour(bool site_down, COLORREF colour) {
  SiteRun run(ShippedProgram(), StandInLayout::kBrowserFolder, "start");
  SetSiteDown(site_down);
  const ScopeExit site_up([] { SetSiteDown(false); });
  if (!run.Start({WithoutChromiumsOwnReload()})) {
    ADD_FAILURE() << "the program showed no window";
    return 0;
  }
  const ULONGLONG shown = ::GetTickCount64();
  const bool painted = ShowsWithin(run, colour, kSiteTimeoutMs, nullptr, 10);
  const ULONGLONG taken = ::GetTickCount64() - shown;
  EXPECT_TRUE(painted) << (site_down ? "the program's page" : "the start page") << " never showed";
  const ChildResult result = run.Close();
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  return taken;
}

ULONGLONG Median(std::vector<ULONGLONG> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A benchmark, run by scripts/bench.sh (disabled in the test run): a cold
// start with the site down, from the window to the program's page shown,
// against the same start with the site up, from the window to the start page
// shown, alternately, after one of each to warm the machine's caches.
TEST(RealBrowserOfflineBenchmark, DISABLED_ColdStartWithTheSiteDown) {
  ASSERT_FALSE(EnvironmentText("TARNWICK_SITE_REPORTS").empty()) << "run through with_site.sh";
  WindowToColour(false, kStartPage);
  WindowToColour(true, kOfflineButton);
  std::vector<ULONGLONG> up;
  std::vector<ULONGLONG> down;
  for (int i = 0; i < 5; ++i) {
    up.push_back(WindowToColour(false, kStartPage));
    down.push_back(WindowToColour(true, kOfflineButton));
  }
  std::printf("offline cold start: window to the start page (site up, the floor) ");
  for (ULONGLONG ms : up) std::printf("%llu ", ms);
  std::printf("ms; window to the program's page (site down) ");
  for (ULONGLONG ms : down) std::printf("%llu ", ms);
  std::printf("ms\n");
  std::printf("offline cold start medians: floor %llu ms, the program's page %llu ms\n", Median(up), Median(down));
  std::printf("offline cold start median ratio: %.2f\n",
              static_cast<double>(Median(down)) / static_cast<double>(std::max<ULONGLONG>(Median(up), 1)));
}

}  // namespace
}  // namespace tarnwick::testing
