// The simulated runtime keeps the runtime's contract: deliveries come later,
// from this thread's message dispatching; decisions written into event
// arguments take effect; scripted failures arrive as a real runtime's would.
// These tests also drive the COM layer's slot tables against it.

#include <gtest/gtest.h>
#include <objbase.h>

#include <thread>

#include "sim_fixture.h"
#include "webview2/edge/typed.h"
#include "webview2/w32/records.h"
#include "webview2/w32/utf16.h"

namespace {

using namespace edge_test;

constexpr char kStart[] = "https://app.test/start";

std::string TakeString(wchar_t* text) {
  std::string utf8 = webview2::w32::Utf16PtrToString(reinterpret_cast<const char16_t*>(text));
  CoTaskMemFree(text);
  return utf8;
}

TEST(SimulatedRuntime, DeliversCompletionsAndEventsLaterFromThisThreadsDispatching) {
  SimSession s;
  ASSERT_EQ(s.Start(), S_OK);
  EXPECT_EQ(s.recorder.Count("EnvironmentCompleted"), 0u) << "delivered inside the entry point";
  Pump();
  ASSERT_EQ(s.recorder.Count("EnvironmentCompleted"), 1u);
  auto* environment =
      reinterpret_cast<edge::ICoreWebView2Environment*>(s.recorder.deliveries[0].second);
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(s.recorder.deliveries[0].first, 0u);

  s.window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                             480, nullptr, nullptr, nullptr, nullptr);
  environment->vtbl->CreateCoreWebView2Controller.Call(edge::Self(environment), s.window,
                                                       s.controllerCompleted.get());
  EXPECT_EQ(s.recorder.Count("ControllerCompleted"), 0u)
      << "delivered inside CreateCoreWebView2Controller";
  Pump();
  ASSERT_EQ(s.recorder.Count("ControllerCompleted"), 1u);
  auto* controller =
      reinterpret_cast<edge::ICoreWebView2Controller*>(s.recorder.deliveries[1].second);
  ASSERT_NE(controller, nullptr);
  controller->vtbl->GetCoreWebView2.Call(edge::Self(controller), s.core.Put());
  ASSERT_TRUE(s.core);
  edge::EventRegistrationToken token{};
  s.core->vtbl->AddNavigationStarting.Call(edge::Self(s.core.Get()), s.navigationStarting.get(),
                                           &token);
  s.core->vtbl->AddNavigationCompleted.Call(edge::Self(s.core.Get()), s.navigationCompleted.get(),
                                            &token);
  EXPECT_NE(token.Value, 0);

  s.core->vtbl->Navigate.Call(edge::Self(s.core.Get()), L"https://app.test/");
  EXPECT_EQ(s.recorder.Count("NavigationStarting"), 0u) << "delivered inside Navigate";
  Pump();
  EXPECT_EQ(s.recorder.Count("NavigationStarting"), 1u);
  EXPECT_EQ(s.recorder.Count("NavigationCompleted"), 1u);
  for (const Delivery& d : s.recorder.deliveries) {
    EXPECT_TRUE(d.inside_dispatch) << d.event;
    EXPECT_EQ(d.thread, GetCurrentThreadId()) << d.event;
  }
}

TEST(SimulatedRuntime, NavigationStartingDecidesWhetherThePageChanges) {
  struct Case {
    const char* name;
    const char* link;
    std::string final_url;
    std::vector<std::pair<std::string, bool>> starts;  // uri, cancelled
  };
  const std::vector<Case> cases = {
      {"allowed link",
       "https://app.test/next",
       "https://app.test/next",
       {{kStart, false}, {"https://app.test/next", false}}},
      {"refused link",
       "https://evil.test/",
       kStart,
       {{kStart, false}, {"https://evil.test/", true}}},
      {"refused redirect",
       "https://app.test/out",
       kStart,
       {{kStart, false}, {"https://app.test/out", false}, {"https://evil.test/landing", true}}},
  };
  for (const Case& c : cases) {
    SimSession s(Json{{"redirects", {{"https://app.test/out", "https://evil.test/landing"}}},
                      {"pages", {{kStart, {{{"event", "link"}, {"uri", c.link}}}}}}});
    ASSERT_TRUE(s.Open());
    s.recorder.onNavigationStarting = [](auto* args) {
      auto uri = args->GetURI();
      if (uri.value.find("evil") != std::string::npos) args->PutCancel(true);
    };
    s.Navigate(kStart);
    std::vector<std::pair<std::string, bool>> starts;
    for (const Json& line : s.Find({{"type", "outcome"}, {"event", "NavigationStarting"}})) {
      starts.emplace_back(line["uri"], line["cancelled"]);
    }
    EXPECT_EQ(starts, c.starts) << c.name;
    const std::vector<Json> completed =
        s.Find({{"type", "event"}, {"name", "NavigationCompleted"}});
    ASSERT_FALSE(completed.empty()) << c.name;
    EXPECT_EQ(completed.back()["uri"], c.final_url) << c.name;
    EXPECT_EQ(WindowText(BrowserWindow(s.window)), c.final_url) << c.name;
    // Starting is announced before completion, each navigation once.
    EXPECT_EQ(s.recorder.Count("NavigationCompleted"), c.final_url == kStart ? 1u : 2u) << c.name;
  }
}

TEST(SimulatedRuntime, NewWindowOpensOnlyWhenNotHandled) {
  for (bool handled : {true, false}) {
    SimSession s(
        Json{{"pages", {{kStart, {{{"event", "windowOpen"}, {"uri", "https://popup.test/"}}}}}}});
    ASSERT_TRUE(s.Open());
    s.recorder.onNewWindow = [handled](auto* args) {
      if (handled) args->PutHandled(true);
    };
    s.Navigate(kStart);
    auto outcome = s.Find({{"type", "outcome"}, {"event", "NewWindowRequested"}});
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0]["windowOpened"], !handled);
    EXPECT_EQ(outcome[0]["uri"], "https://popup.test/");
  }
}

TEST(SimulatedRuntime, WebMessagesCarryTextOrFailAsStringAndNameTheirSource) {
  struct Case {
    Json event;
    std::uint32_t try_result;
    bool has_text;
    std::string text;
    std::string source;
  };
  const std::vector<Case> cases = {
      {{{"event", "message"}, {"message", "{\"id\":1,\"method\":\"ping\"} \xC3\xBC"}},
       0,
       true,
       "{\"id\":1,\"method\":\"ping\"} \xC3\xBC",
       kStart},
      {{{"event", "message"}, {"message", {{"id", 1}}}, {"source", "https://frame.test/"}},
       0x80070057,
       false,
       "",
       "https://frame.test/"},
  };
  for (const Case& c : cases) {
    SimSession s(Json{{"pages", {{kStart, {c.event}}}}});
    ASSERT_TRUE(s.Open());
    std::uint32_t try_result = 1;
    bool has_text = false;
    std::string text, source;
    s.recorder.onMessage = [&](edge::ICoreWebView2WebMessageReceivedEventArgs* args) {
      wchar_t* message = nullptr;
      try_result = static_cast<std::uint32_t>(
          args->vtbl->TryGetWebMessageAsString.Call(edge::Self(args), &message).value);
      has_text = message != nullptr;
      s.core->vtbl->PostWebMessageAsString.Call(edge::Self(s.core.Get()), message);
      text = TakeString(message);
      wchar_t* origin = nullptr;
      args->vtbl->GetSource.Call(edge::Self(args), &origin);
      source = TakeString(origin);
    };
    s.Navigate(kStart);
    ASSERT_EQ(s.recorder.Count("MessageReceived"), 1u);
    EXPECT_EQ(try_result, c.try_result);
    EXPECT_EQ(has_text, c.has_text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(source, c.source);
    auto posted = s.Find({{"type", "call"}, {"method", "PostWebMessageAsString"}, {"slot", 33}});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["string"], c.text);
    EXPECT_EQ(posted[0]["null"], !c.has_text);
  }
}

TEST(SimulatedRuntime, PermissionRequestsCarryKindAndOriginAndTakeTheStateWritten) {
  SimSession s(Json{{"pages",
                     {{kStart,
                       {{{"event", "permission"}, {"kind", 6}, {"uri", "https://app.test/"}},
                        {{"event", "permission"}, {"kind", 2}}}}}}});
  ASSERT_TRUE(s.Open());
  std::vector<std::pair<std::uint32_t, std::string>> asked;
  s.recorder.onPermission = [&](edge::ICoreWebView2PermissionRequestedEventArgs* args) {
    std::uint32_t kind = 0;
    args->vtbl->GetPermissionKind.Call(edge::Self(args), &kind);
    asked.emplace_back(kind, edge::typed::GetString(args->vtbl->GetURI, edge::Self(args)).value);
    args->vtbl->PutState.Call(edge::Self(args), std::uintptr_t{kind == 6 ? 1u : 0u});
  };
  s.Navigate(kStart);
  EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::string>>{{6, "https://app.test/"},
                                                                       {2, kStart}}));
  auto outcomes = s.Find({{"type", "outcome"}, {"event", "PermissionRequested"}});
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0]["state"], 1);
  EXPECT_EQ(outcomes[1]["state"], 0);
  EXPECT_EQ(s.Find({{"type", "call"}, {"method", "put_State"}, {"slot", 7}, {"value", 1}}).size(),
            1u);
}

TEST(SimulatedRuntime, RecordsScriptsBoundsAndFocus) {
  SimSession s;
  ASSERT_TRUE(s.Open());
  const std::uintptr_t core = edge::Self(s.core.Get());
  s.core->vtbl->AddScriptToExecuteOnDocumentCreated.Call(core, L"window.external={}",
                                                         std::uintptr_t{0});
  s.core->vtbl->ExecuteScript.Call(core, L"settle(1)", std::uintptr_t{0});
  webview2::w32::Rect bounds{10, 20, 330, 260};
  s.controller->vtbl->PutBounds.Call(edge::Self(s.controller.Get()), &bounds);
  EXPECT_FALSE(s.controller->MoveFocus(0));
  s.Navigate(kStart);

  EXPECT_EQ(s.Find({{"method", "AddScriptToExecuteOnDocumentCreated"},
                    {"script", "window.external={}"},
                    {"handler", false}})
                .size(),
            1u);
  EXPECT_EQ(s.Find({{"method", "ExecuteScript"}, {"slot", 29}, {"script", "settle(1)"}}).size(),
            1u);
  auto created = s.Find({{"type", "outcome"}, {"event", "DocumentCreated"}, {"uri", kStart}});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["scripts"], Json::array({"window.external={}"}));
  EXPECT_EQ(s.Find({{"method", "put_Bounds"}, {"bounds", {10, 20, 330, 260}}}).size(), 1u);

  HWND browser = BrowserWindow(s.window);
  ASSERT_NE(browser, nullptr);
  RECT area{};
  GetWindowRect(browser, &area);
  MapWindowPoints(HWND_DESKTOP, s.window, reinterpret_cast<POINT*>(&area), 2);
  EXPECT_EQ((std::vector<long>{area.left, area.top, area.right, area.bottom}),
            (std::vector<long>{10, 20, 330, 260}));
  EXPECT_EQ(GetFocus(), browser);
  // The browser area shows the page's address and events as text.
  EXPECT_GT(DarkPixels(browser), 200);
}

TEST(SimulatedRuntime, ScriptedCreationFailuresArriveAsTheRuntimeWouldReportThem) {
  struct Case {
    const char* name;
    Json script;
    HRESULT entry_result;
    const char* delivery;  // the completion that carries the failure, if any
    std::uintptr_t error_code;
  };
  const std::vector<Case> cases = {
      {"entry point",
       {{"entryResult", "0x80070002"}},
       static_cast<HRESULT>(0x80070002),
       nullptr,
       0},
      {"environment",
       {{"environment", {{"hresult", "0x80004005"}}}},
       S_OK,
       "EnvironmentCompleted",
       0x80004005},
      {"controller",
       {{"controller", {{"hresult", "0x8007000e"}}}},
       S_OK,
       "ControllerCompleted",
       0x8007000e},
  };
  for (const Case& c : cases) {
    SimSession s(c.script);
    EXPECT_EQ(s.Start(), c.entry_result) << c.name;
    Pump();
    if (c.delivery == nullptr) {
      EXPECT_TRUE(s.recorder.deliveries.empty()) << c.name;
      continue;
    }
    if (std::string(c.delivery) == "ControllerCompleted") {
      auto* environment =
          reinterpret_cast<edge::ICoreWebView2Environment*>(s.recorder.deliveries.at(0).second);
      s.window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
      environment->vtbl->CreateCoreWebView2Controller.Call(edge::Self(environment), s.window,
                                                           s.controllerCompleted.get());
      Pump();
    }
    ASSERT_EQ(s.recorder.Count(c.delivery), 1u) << c.name;
    const Delivery& d = s.recorder.deliveries.back();
    EXPECT_EQ(d.first & 0xFFFFFFFF, c.error_code) << c.name;
    EXPECT_EQ(d.second, 0u) << c.name;
  }
}

TEST(SimulatedRuntime, UnimplementedSlotsAnswerNotImplementedAndShowInTheTrace) {
  SimSession s;
  ASSERT_TRUE(s.Open());
  edge::EventRegistrationToken token{1};
  auto result = s.core->vtbl->RemoveNavigationStarting.Call(edge::Self(s.core.Get()), token.Value);
  EXPECT_EQ(static_cast<std::uint32_t>(result.value), 0x80004001u);
  EXPECT_EQ(
      s.Find({{"object", "ICoreWebView2"}, {"method", "(not implemented)"}, {"slot", 8}}).size(),
      1u);
}

TEST(SimulatedRuntime, HandlersReleasedMoreThanAddedStillReceiveEvents) {
  SimSession s;
  ASSERT_TRUE(s.Open());
  const edge::ComProc release = s.navigationStarting->vtbl->Release;
  for (int i = 0; i < 5; ++i) release.Call(s.navigationStarting.get());
  s.Navigate(kStart);
  EXPECT_EQ(s.recorder.Count("NavigationStarting"), 1u);
}

// The runtime serves a single-threaded apartment only: a thread in the
// multi-threaded one, or without COM, gets RPC_E_CHANGED_MODE and nothing.
TEST(SimulatedRuntime, RefusesToStartOnAThreadThatIsNotASingleThreadedApartment) {
  for (bool multithreaded : {true, false}) {
    SCOPED_TRACE(multithreaded ? "multi-threaded apartment" : "no COM");
    SimSession s;
    HRESULT result = S_OK;
    std::thread([&] {
      if (multithreaded) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      result = SimEntry()(nullptr, L"C:\\profile", nullptr, s.envCompleted.get());
      Pump();
    }).join();
    EXPECT_EQ(static_cast<std::uint32_t>(result), 0x80010106u);  // RPC_E_CHANGED_MODE
    EXPECT_TRUE(s.recorder.deliveries.empty());
    EXPECT_EQ(s.Find({{"type", "error"}, {"text", "not a single-threaded apartment"}}).size(), 1u);
  }
}

// The runtime's objects refuse every thread but their own, and do nothing.
TEST(SimulatedRuntime, RefusesCallsFromAnotherThread) {
  SimSession s;
  ASSERT_TRUE(s.Open());
  std::uint32_t navigate = 0, settings = 0;
  std::thread([&] {
    navigate =
        s.core->vtbl->Navigate.CallMethod(edge::Self(s.core.Get()), L"https://x.test/").value;
    settings = static_cast<std::uint32_t>(s.core->GetSettings().err.code());
  }).join();
  EXPECT_EQ(navigate, 0x8001010Eu);  // RPC_E_WRONG_THREAD
  EXPECT_EQ(settings, 0x8001010Eu);
  Pump();
  EXPECT_EQ(s.recorder.Count("NavigationStarting"), 0u);
  EXPECT_EQ(s.Find({{"object", "ICoreWebView2"}, {"method", "(wrong thread)"}}).size(), 2u);
  EXPECT_TRUE(s.Find({{"method", "Navigate"}}).empty());
}

}  // namespace
