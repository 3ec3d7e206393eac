// The program's own page for an app page that cannot be reached, against the
// simulated runtime: which failures show it, its retries, its button, and
// that it is no app page.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/edge/chromium_fixture.h"
#include "tests/edge/fake_network_list.h"

namespace chromium_test {
namespace {

constexpr char kUnreachable[] =
    "Tarnwick can't reach app.test. Check your connection. Trying again in 2 seconds. Try again now";
constexpr char kNotSecure[] = "app.test is not secure. Check your connection. Trying again in 2 seconds. Try again now";

webview2::OfflinePage Words() {
  webview2::OfflinePage words;
  words.Unreachable = "Tarnwick can't reach {host}.";
  words.NotSecure = "{host} is not secure.";
  words.Retrying = "Check your connection. Trying again in {seconds} seconds.";
  words.TryAgain = "Try again now";
  return words;
}

Json FailingStart(int status, int times, Json pages = Json::object()) {
  return {{"failures", {{kStart, {{"status", status}, {"times", times}}}}}, {"pages", std::move(pages)}};
}

// An embedding with the offline page on, the policy of the app's own host, and
// a bridge that counts what reaches it.
struct OfflineEmbedding : Embedding {
  explicit OfflineEmbedding(const Json& script) : Embedding(script) {
    options.NavigationAllowed = OwnHost;
    options.Offline = Words();
    page_message = [this](std::string_view message) { bridge.emplace_back(message); };
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Json& line : files.Find({{"type", "call"}, {"method", "NavigateToString"}}))
      texts.push_back(line["text"]);
    return texts;
  }
  std::size_t Navigations() const { return files.Find({{"type", "call"}, {"method", "Navigate"}}).size(); }
  std::vector<std::string> bridge;
};

// Each web error status: the program's page for those on the way to the
// server (the not-secure one for a certificate), nothing for the rest; the
// runtime's own error page is never shown.
TEST(OfflinePage, EachWebErrorStatusGivesItsPage) {
  struct Case {
    const char* name;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    const char* text;  // null: no page of the program's
  };
  const Case cases[] = {
      {"server unreachable", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, kUnreachable},
      {"timeout", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, kUnreachable},
      {"connection aborted", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, kUnreachable},
      {"connection reset", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, kUnreachable},
      {"disconnected", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, kUnreachable},
      {"cannot connect", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, kUnreachable},
      {"name not resolved", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, kUnreachable},
      {"name mismatch", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, kNotSecure},
      {"expired", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, kNotSecure},
      {"revoked", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, kNotSecure},
      {"invalid certificate", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, kNotSecure},
      {"cancelled", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, nullptr},
      {"server's bad answer", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, nullptr},
      {"redirect failed", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, nullptr},
      {"unknown", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, nullptr},
  };
  for (const Case& c : cases) {
    OfflineEmbedding e(FailingStart(c.status, 1));
    ASSERT_TRUE(e.Embed()) << c.name;
    e.Open();
    PumpFor(200);
    EXPECT_EQ(e.files.Find({{"method", "put_IsBuiltInErrorPageEnabled"}, {"value", 0}}).size(), 1u) << c.name;
    const auto failed = e.files.Find({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"uri", kStart}});
    ASSERT_FALSE(failed.empty()) << c.name;
    EXPECT_EQ(failed.front()["shown"], "blank") << c.name << ": never the browser's own page";
    if (c.text != nullptr) {
      EXPECT_EQ(e.Texts(), std::vector<std::string>{c.text}) << c.name;
      EXPECT_EQ(e.files.Find({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"shown", "string"}}).size(), 1u)
          << c.name << ": the program's page is shown, not cancelled by the policy";
    } else {
      EXPECT_TRUE(e.Texts().empty()) << c.name;
    }
  }
}

// A navigation the policy cancels completes as cancelled: the page stays.
TEST(OfflinePage, ACancelledNavigationKeepsThePage) {
  OfflineEmbedding e(Json{{"pages", {{kStart, {{{"event", "link"}, {"uri", "https://elsewhere.test/"}}}}}}});
  ASSERT_TRUE(e.Embed());
  e.Open();
  PumpFor(300);
  ASSERT_EQ(e.files.Find({{"type", "event"}, {"name", "NavigationCompleted"}, {"status", 14}}).size(), 1u);
  EXPECT_TRUE(e.Texts().empty());
}

// The waits are real: the first try comes after about two seconds (a fifth
// either way), goes to the page that failed, and once it answers the retries
// stop.
TEST(OfflinePage, TheFailedPageComesBackByItself) {
  OfflineEmbedding e(FailingStart(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 1));
  ASSERT_TRUE(e.Embed());
  e.Open();
  const DWORD shown = ::GetTickCount();
  PumpFor(1500);
  EXPECT_EQ(e.Navigations(), 1u) << "no try before the wait";
  PumpFor(1300);
  DWORD back = 0;
  while (e.files.Find({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"uri", kStart}, {"shown", "page"}})
             .empty() &&
         ::GetTickCount() - shown < 5000) {
    PumpFor(50);
  }
  back = ::GetTickCount() - shown;
  EXPECT_EQ(e.Navigations(), 2u);
  EXPECT_EQ(e.files.Find({{"type", "call"}, {"method", "Navigate"}}).back()["uri"], kStart);
  EXPECT_LT(back, 3200u);
  PumpFor(3000);
  EXPECT_EQ(e.Navigations(), 2u) << "no more tries once the page answers";
}

// Minimised, at most one try a minute: the second try (due about six seconds
// in) waits; shown, it goes.
TEST(OfflinePage, MinimisedTriesAtMostOnceAMinute) {
  for (const bool minimised : {false, true}) {
    OfflineEmbedding e(FailingStart(COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 5));
    ASSERT_TRUE(e.Embed());
    if (minimised) ::ShowWindow(e.window, SW_MINIMIZE);
    e.Open();
    PumpFor(8000);
    EXPECT_EQ(e.Navigations(), minimised ? 2u : 3u) << (minimised ? "minimised" : "shown");
  }
}

// The button's word from the page shown now tries at once; a word of a page's
// making does nothing, and nothing of the program's page reaches the bridge.
TEST(OfflinePage, OnlyThePagesOwnButtonTriesAtOnce) {
  struct Case {
    const char* name;
    Json message;
    std::size_t navigations;
  };
  const Case cases[] = {
      {"the button", {{"event", "message"}, {"fromPage", "postMessage\\('([^']*)'"}}, 2},
      {"a guessed word", {{"event", "message"}, {"message", "retry:0123456789abcdef0123456789abcdef"}}, 1},
      {"the word alone", {{"event", "message"}, {"message", "retry:"}}, 1},
  };
  for (const Case& c : cases) {
    OfflineEmbedding e(FailingStart(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 1, {{"about:blank", {c.message}}}));
    ASSERT_TRUE(e.Embed()) << c.name;
    e.Open();
    PumpFor(700);
    EXPECT_EQ(e.Navigations(), c.navigations) << c.name;
    EXPECT_TRUE(e.bridge.empty()) << c.name << ": the program's page is no app page";
  }
}

// A certificate the system does not trust is never waved through: refused
// where the runtime asks (ICoreWebView2_14), and on an older runtime its
// warning, which offers a way on, is replaced by the program's page; both
// try again, and the page comes once the certificate is good.
TEST(OfflinePage, AnUntrustedCertificateIsRefusedAndTriedAgain) {
  struct Case {
    const char* name;
    bool runtime14;
    const char* shown;  // what the failed navigation showed first
  };
  const Case cases[] = {{"with the event", true, "blank"}, {"an older runtime", false, "certificateWarning"}};
  for (const Case& c : cases) {
    OfflineEmbedding e(Json{
        {"certificateErrors",
         {{kStart, {{"status", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT}, {"times", 1}}}}},
        {"coreWebView2_14", c.runtime14}});
    ASSERT_TRUE(e.Embed()) << c.name;
    e.Open();
    PumpFor(300);
    const auto decided = e.files.Find({{"type", "outcome"}, {"event", "ServerCertificateErrorDetected"}});
    ASSERT_EQ(decided.size(), 1u) << c.name;
    EXPECT_EQ(decided[0]["action"], c.runtime14 ? COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL
                                                : COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT)
        << c.name;
    const auto shown = e.files.Find({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"uri", kStart}});
    ASSERT_FALSE(shown.empty()) << c.name;
    EXPECT_EQ(shown[0]["shown"], c.shown) << c.name;
    EXPECT_EQ(e.Texts(), std::vector<std::string>{kNotSecure}) << c.name;
    PumpFor(2800);
    EXPECT_EQ(e.files.Find({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"uri", kStart}, {"shown", "page"}})
                  .size(),
              1u)
        << c.name << ": tried again like a network failure";
  }
}

// The page's renderer fails on the program's page: the page again, not a
// reload of an address no page may open.
TEST(OfflinePage, ARendererCrashOnTheProgramsPageShowsItAgain) {
  OfflineEmbedding e(FailingStart(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 1,
                                  {{"about:blank", {{{"event", "processFailed"}, {"kind", 1}, {"times", 1}}}}}));
  ASSERT_TRUE(e.Embed());
  e.Open();
  PumpFor(500);
  EXPECT_EQ(e.Texts().size(), 2u);
  EXPECT_TRUE(e.files.Find({{"type", "call"}, {"method", "Reload"}}).empty());
  EXPECT_EQ(e.files.Find({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"shown", "string"}}).size(), 2u);
}

// Windows' word that the network is back (the Network List Manager's
// connectivity event; Wine never sends one, so the test's own manager does):
// a try at once, well before the first wait is over; a change that brings no
// internet tries nothing. Once the page answers the watch is gone, and an
// event already on its way then reaches nothing.
TEST(OfflinePage, TheNetworkBackTriesAtOnce) {
  FakeNetworkList network;
  ASSERT_TRUE(network.Registered());
  OfflineEmbedding e(FailingStart(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 1));
  ASSERT_TRUE(e.Embed());
  EXPECT_EQ(network.EverAdvised(), 0u) << "no watch before an outage";
  e.Open();
  PumpFor(300);
  ASSERT_EQ(e.Texts().size(), 1u) << "the program's page";
  ASSERT_EQ(network.Advised(), 1u) << "the outage watches the network";

  const struct {
    const char* name;
    NLM_CONNECTIVITY now;
    std::size_t navigations;  // the start's, and the try's
  } changes[] = {
      {"disconnected", NLM_CONNECTIVITY_DISCONNECTED, 1},
      {"a network without the internet", static_cast<NLM_CONNECTIVITY>(NLM_CONNECTIVITY_IPV4_LOCALNETWORK), 1},
      {"the internet again",
       static_cast<NLM_CONNECTIVITY>(NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK), 2},
  };
  for (const auto& change : changes) {
    network.Raise(change.now);
    PumpFor(200);
    EXPECT_EQ(e.Navigations(), change.navigations) << change.name;
  }
  EXPECT_EQ(e.files.Find({{"type", "call"}, {"method", "Navigate"}}).back()["uri"], kStart);
  EXPECT_EQ(
      e.files.Find({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"uri", kStart}, {"shown", "page"}}).size(),
      1u);
  EXPECT_EQ(network.Advised(), 0u) << "the watch outlived the outage";

  network.Raise(NLM_CONNECTIVITY_IPV6_INTERNET, true);
  PumpFor(200);
  EXPECT_EQ(e.Navigations(), 2u) << "a late event tried again";
}

}  // namespace
}  // namespace chromium_test
