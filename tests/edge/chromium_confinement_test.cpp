// The Chromium object fails closed: a browser that lacks a handler which
// keeps the page confined does not go on, at the first start or after a
// restart; one that lacks another handler goes on without it; and a handler
// whose work throws is one log line, after which the browser goes on.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chromium_fixture.h"
#include "webview2/base/win32.h"

namespace {

using namespace chromium_test;

// Every route registers: each option that asks for one is set.
void AskForEveryRoute(Embedding& e) {
  e.options.NavigationAllowed = OwnHost;
  e.options.NewWindowAllowed = OwnHost;
  e.options.OwnPagePermissions = [](webview2::Permission) { return webview2::PermissionAnswer::Deny; };
  e.options.ZoomChanged = [](double) {};
  e.options.PageFullScreen = true;
  e.options.EditingContextMenus = true;
  e.page_message = [](std::string_view) {};
  e.page_full_screen = [](bool) {};
}

Json Refusing(const char* call) {
  return Json::array({{{"call", call}, {"hresult", "0x80004005"}}});
}

// What the runtime took and gave back: every handler it took is removed again.
void ExpectEveryTakenHandlerRemoved(const SimFiles& files) {
  std::size_t taken = 0;
  for (const Json& line : files.Find({{"type", "call"}, {"result", "0x0"}})) {
    taken += line["method"].get<std::string>().rfind("add_", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(files.Find({{"type", "call"}, {"found", true}}).size(), taken);
}

// The runtime refuses one handler. Without one that confines the page, the
// start fails with a line naming it and the runtime's code, no page is asked
// for and every handler the runtime took is removed; without another, the
// browser goes on and says what it lacks.
TEST(ChromiumConfinement, ARefusedHandlerThatConfinesFailsTheStartAnyOtherIsOneLine) {
  struct Case {
    const char* call;
    const char* event;
    bool confines;
  };
  const Case cases[] = {
      {"ICoreWebView2.add_NavigationStarting", "NavigationStarting", true},
      {"ICoreWebView2.add_NewWindowRequested", "NewWindowRequested", true},
      {"ICoreWebView2.add_ContentLoading", "ContentLoading", true},
      {"ICoreWebView2.add_WebMessageReceived", "WebMessageReceived", true},
      {"ICoreWebView2.add_PermissionRequested", "PermissionRequested", false},
      {"ICoreWebView2.add_ProcessFailed", "ProcessFailed", false},
      {"ICoreWebView2Controller.add_ZoomFactorChanged", "ZoomFactorChanged", false},
      {"ICoreWebView2.add_ContainsFullScreenElementChanged", "ContainsFullScreenElementChanged", false},
      {"ICoreWebView2.add_ContextMenuRequested", "ContextMenuRequested", false},
  };
  const std::string code = "80004005: " + webview2::w32::ErrorText(0x80004005);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Embedding e(Json{{"faults", Refusing(c.call)}});
    AskForEveryRoute(e);
    const LoggedWarnings warnings;
    const webview2::Error failed = e.Browser().Embed(e.window);
    const std::string refusal = std::string("the browser refused a handler for ") + c.event + ": " + code;
    if (c.confines) {
      ASSERT_TRUE(failed);
      EXPECT_EQ(failed.message(), "The browser could not be confined: " + refusal);
      EXPECT_EQ(failed.code(), 0x80004005u);
      EXPECT_TRUE(warnings.Lines().empty()) << "the failure says it, once";
      e.Browser().Navigate(kStart);
      Pump();
      EXPECT_TRUE(e.files.Find({{"method", "Navigate"}}).empty()) << "no page is shown";
      EXPECT_TRUE(e.files.Find({{"method", "AddScriptToExecuteOnDocumentCreated"}}).empty());
      ExpectEveryTakenHandlerRemoved(e.files);
      MSG quit{};
      EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "Embed's own wait saw it";
    } else {
      ASSERT_FALSE(failed) << failed.message();
      EXPECT_EQ(warnings.Lines(), std::vector<std::string>{"Warning: " + refusal});
      e.Open();
      EXPECT_EQ(e.files.Find({{"type", "outcome"}, {"event", "DocumentCreated"}, {"uri", kStart}}).size(), 1u);
    }
  }
}

// The browser process exits and the new browser's runtime refuses a handler
// that confines: the browser ends with the line, and the new browser is not
// sent back to the last page.
TEST(ChromiumConfinement, ARefusalAfterARestartEndsTheBrowserWithoutAPage) {
  const Json pages = {{kStart, {{{"event", "processFailed"}, {"kind", 0}, {"times", 1}}}}};
  Embedding e(Json{{"pages", pages}});
  AskForEveryRoute(e);
  ASSERT_TRUE(e.Embed());
  // What the runtime started after the exit reads.
  std::ofstream(e.files.ScriptPath().c_str(), std::ios::binary)
      << Json{{"pages", pages}, {"faults", Refusing("ICoreWebView2.add_NewWindowRequested")}}.dump();
  e.Open();
  PumpFor(300);
  ASSERT_EQ(e.files.Find({{"type", "entry"}}).size(), 2u) << "a new browser was asked for";
  const webview2::Error failed = e.Browser().Failure();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.message(),
            "The browser could not be confined: the browser refused a handler for "
            "NewWindowRequested: 80004005: " +
                webview2::w32::ErrorText(0x80004005));
  MSG quit{};
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 1u);
  EXPECT_EQ(e.files.Find({{"method", "Navigate"}, {"uri", kStart}}).size(), 1u) << "the first browser's only";
  EXPECT_EQ(e.files.Find({{"method", "AddScriptToExecuteOnDocumentCreated"}}).size(), 1u)
      << "the new browser got no document script";
  EXPECT_EQ(e.files.Find({{"method", "(closed)"}}).size(), 0u);
}

// A handler whose work throws (the host's bridge, here) is one line, the
// runtime is told, and the next event is handled as usual.
TEST(ChromiumConfinement, AHandlerThatThrowsIsOneLineAndTheBrowserGoesOn) {
  Embedding e(Json{{"pages",
                    {{kStart,
                      {{{"event", "message"}, {"message", "first"}, {"source", kStart}},
                       {{"event", "message"}, {"message", "second"}, {"source", kStart}}}}}}});
  e.options.NavigationAllowed = OwnHost;
  std::vector<std::string> delivered;
  e.page_message = [&delivered](std::string_view message) {
    if (message == "first") throw std::runtime_error("the bridge broke");
    delivered.emplace_back(message);
  };
  const LoggedWarnings warnings;
  ASSERT_TRUE(e.Embed());
  e.Open();
  EXPECT_EQ(warnings.Lines(), std::vector<std::string>{"Warning: a browser callback failed: the bridge broke"});
  EXPECT_EQ(delivered, std::vector<std::string>{"second"});
  const auto returned = e.files.Find({{"type", "invoked"}, {"handler", "WebMessageReceived"}});
  ASSERT_EQ(returned.size(), 2u);
  EXPECT_EQ(returned[0]["result"], "0x8000ffff") << "E_UNEXPECTED";
  EXPECT_EQ(returned[1]["result"], "0x0");
  EXPECT_FALSE(e.Browser().Failure());
}

}  // namespace
