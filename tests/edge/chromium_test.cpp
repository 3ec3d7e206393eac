// The Chromium object against the simulated runtime: start-up, the state
// table, the data folder, held calls, the window closed during start-up, and
// the seven event routes with their edge cases.

#include <gtest/gtest.h>
#include <objbase.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chromium_fixture.h"
#include "webview2/bridge/msgcb.h"
#include "webview2/base/utf16.h"
#include "webview2/base/win32.h"

namespace {

using namespace chromium_test;

std::vector<std::string> Methods(const SimFiles& files, const char* object) {
  std::vector<std::string> methods;
  for (const Json& line : files.Find({{"type", "call"}, {"object", object}})) {
    methods.push_back(line["method"]);
  }
  return methods;
}

TEST(ChromiumEmbed, RegistersInOrderInstallsTheBridgeAndHoldsItsReferences) {
  Embedding e;
  ASSERT_TRUE(e.Embed());
  std::vector<std::string> registrations;
  for (const Json& line : e.files.Find({{"type", "call"}})) {
    const std::string method = line["method"];
    if (method.rfind("add_", 0) == 0) registrations.push_back(method);
  }
  EXPECT_EQ(registrations, (std::vector<std::string>{"add_NavigationStarting", "add_NewWindowRequested",
                                                     "add_ContentLoading", "add_ProcessFailed"}))
      << "a route whose option is not set registers nothing";
  const int bridge = e.files.SeqOf({{"method", "AddScriptToExecuteOnDocumentCreated"},
                                    {"script", std::string(webview2::kPageBridgeScript)},
                                    {"handler", false}});
  EXPECT_GT(bridge, e.files.SeqOf({{"method", "add_ProcessFailed"}}));
  // Nothing is asked of a thread that is not the runtime's own.
  EXPECT_TRUE(e.files.Find({{"method", "(wrong thread)"}}).empty());
  // References of our own on the environment, the controller and the browser
  // while the object lives, every one of them given back when it ends.
  for (const char* object : {"ICoreWebView2Environment", "ICoreWebView2Controller"}) {
    EXPECT_FALSE(e.files.Find({{"object", object}, {"method", "AddRef"}}).empty()) << object;
  }
  const std::size_t released_before = e.files.Find({{"method", "Release"}}).size();
  e.chromium.reset();
  EXPECT_GT(e.files.Find({{"method", "Release"}}).size(), released_before);
  for (const char* object : {"ICoreWebView2Environment", "ICoreWebView2Controller", "ICoreWebView2"}) {
    const auto released = e.files.Find({{"object", object}, {"method", "Release"}});
    ASSERT_FALSE(released.empty()) << object;
    EXPECT_EQ(released.back()["refs"], 1) << object << ": only the runtime's own reference is left";
  }
}

TEST(ChromiumEmbed, DataFolderIsDataPathElseTheProgramNameUnderAppData) {
  struct Case {
    const char* name;
    std::string data_path;
    const wchar_t* app_data;  // null: unset
    std::string folder;
  };
  const Case cases[] = {
      {"DataPath set", "C:\\profiles\\Tarnwick", L"C:\\Users\\u\\AppData\\Roaming", "C:\\profiles\\Tarnwick"},
      {"AppData set", "", L"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming\\edge_chromium_tests.exe"},
      {"AppData with a trailing separator", "", L"D:\\roaming\\", "D:\\roaming\\edge_chromium_tests.exe"},
      {"AppData unset", "", nullptr, "edge_chromium_tests.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableW(L"AppData", c.app_data);
    Embedding e;
    e.options.DataPath = c.data_path;
    ASSERT_TRUE(e.Embed());
    const std::vector<Json> entry = e.files.Find({{"type", "entry"}});
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry[0]["userDataFolder"], c.folder);
    EXPECT_EQ(entry[0]["browserFolder"], nullptr);
    EXPECT_EQ(entry[0]["options"], "0x0");
  }
}

// The settings object is asked for once per browser and given back once
// configured (developer tools and menus following debug mode): the runtime's
// own reference is all that stays.
TEST(ChromiumEmbed, TheSettingsFollowDebugModeAndTheirReferenceIsGivenBack) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug mode" : "release");
    Embedding e;
    e.options.DebugMode = debug;
    ASSERT_TRUE(e.Embed());
    EXPECT_EQ(e.files.Find({{"method", "put_AreDevToolsEnabled"}, {"value", debug ? 1 : 0}}).size(), 1u);
    EXPECT_EQ(e.files.Find({{"method", "put_AreDefaultContextMenusEnabled"}, {"value", debug ? 1 : 0}}).size(), 1u);
  }
  Embedding e;
  ASSERT_TRUE(e.Embed());
  EXPECT_EQ(e.files.Find({{"method", "get_Settings"}}).size(), 1u);
  const auto released = e.files.Find({{"object", "ICoreWebView2Settings"}, {"method", "Release"}});
  ASSERT_EQ(released.size(), 1u) << "the getter's reference is released";
  EXPECT_EQ(released[0]["refs"], 1) << "the runtime's own reference stays";
}

// Created: nothing reaches a runtime; Ready: each operation reaches its slot.
TEST(ChromiumStates, EachOperationInCreatedAndInReady) {
  Embedding e;
  e.Browser().Resize();
  EXPECT_FALSE(e.Browser().NotifyParentWindowPositionChanged());
  EXPECT_TRUE(e.Browser().GetSettings().err);
  EXPECT_FALSE(e.Browser().GetSettings().value);
  e.Browser().Focus();  // remembered, see below

  ASSERT_TRUE(e.Embed());
  EXPECT_GT(e.files.SeqOf({{"method", "MoveFocus"}, {"reason", 0}}), e.files.SeqOf({{"method", "add_ProcessFailed"}}))
      << "focus asked before the controller moves it after the registrations";

  RECT client{};
  GetClientRect(e.window, &client);
  e.Browser().Resize();
  EXPECT_EQ(e.files.Find({{"method", "put_Bounds"}, {"bounds", {client.left, client.top, client.right, client.bottom}}})
                .size(),
            1u);
  EXPECT_FALSE(e.Browser().NotifyParentWindowPositionChanged());
  EXPECT_EQ(e.files.Find({{"method", "NotifyParentWindowPositionChanged"}}).size(), 1u);
  e.Browser().Focus();
  EXPECT_EQ(e.files.Find({{"method", "MoveFocus"}}).size(), 2u);

  // The settings steps: healthy calls, although the runtime leaves a stray last-error.
  auto settings = e.Browser().GetSettings();
  ASSERT_FALSE(settings.err) << settings.err.message();
  ASSERT_TRUE(settings.value);
  EXPECT_EQ(settings.value->put_AreDevToolsEnabled(FALSE), S_OK);
  EXPECT_EQ(settings.value->put_AreDefaultContextMenusEnabled(FALSE), S_OK);

  e.Browser().Eval("settle(1)");
  e.Browser().NavigateToString("<p>hi</p>");
  e.Open();
  EXPECT_EQ(e.files.Find({{"method", "ExecuteScript"}, {"script", "settle(1)"}, {"handler", false}}).size(), 1u);
  EXPECT_EQ(e.files.Find({{"method", "NavigateToString"}, {"html", "<p>hi</p>"}}).size(), 1u);
  EXPECT_EQ(e.files.Find({{"type", "event"}, {"name", "NavigationCompleted"}, {"uri", kStart}}).size(), 1u);
}

// The browser's own colour behind pages without a background. Where the
// runtime takes it with the request for the controller (Environment10's
// options, ControllerOptions3), it goes there and the controller starts with
// it; otherwise it goes to the controller before anything else is asked of
// it, so the runtime never paints its white first; a runtime too old to take
// it (or one that refuses the colour) still starts.
TEST(ChromiumBackground, TheColourReachesTheControllerFirstAndAnOldRuntimeStillStarts) {
  enum class Given { kWithTheRequest, kToTheController, kNot };
  struct Case {
    const char* name;
    std::optional<std::uint32_t> color;
    Json script;
    Given given;
    COLORREF painted;
  };
  const Json refused_at_creation = {
      {"faults", {{{"call", "ICoreWebView2ControllerOptions.put_DefaultBackgroundColor"}, {"hresult", "0x80070057"}}}}};
  const Case cases[] = {
      {"a runtime that takes it with the request", 0x090806u, Json::object(), Given::kWithTheRequest, RGB(9, 8, 6)},
      {"options without ControllerOptions3",
       0x090806u,
       {{"controllerOptions3", false}},
       Given::kToTheController,
       RGB(9, 8, 6)},
      {"a runtime without Environment10", 0x090806u, {{"environment10", false}}, Given::kToTheController, RGB(9, 8, 6)},
      {"the colour refused with the request", 0x090806u, refused_at_creation, Given::kToTheController, RGB(9, 8, 6)},
      {"an old runtime",
       0x090806u,
       {{"environment10", false}, {"controller2", false}},
       Given::kNot,
       RGB(255, 255, 255)},
      {"no colour asked for", std::nullopt, Json::object(), Given::kNot, RGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Embedding e(c.script);
    e.options.MainWindow.Background = c.color;
    ASSERT_TRUE(e.Embed());
    const auto with_options = e.files.Find({{"method", "CreateCoreWebView2ControllerWithOptions"}});
    const auto plain = e.files.Find({{"method", "CreateCoreWebView2Controller"}});
    const auto to_controller =
        e.files.Find({{"object", "ICoreWebView2Controller"}, {"method", "put_DefaultBackgroundColor"}});
    const auto asked_controller2 = e.files.Find({{"object", "ICoreWebView2Controller"},
                                                 {"method", "QueryInterface"},
                                                 {"iid", "c979903e-d4ca-4228-92eb-47ee3fa96eab"}});
    ASSERT_EQ(with_options.size() + plain.size(), 1u) << "one controller asked for";
    if (c.given == Given::kWithTheRequest) {
      ASSERT_EQ(with_options.size(), 1u);
      EXPECT_EQ(with_options[0]["background"], "0x60809ff");
      EXPECT_EQ(with_options[0]["result"], "0x0");
      EXPECT_TRUE(to_controller.empty()) << "the controller has it already";
      EXPECT_TRUE(asked_controller2.empty());
    } else {
      EXPECT_EQ(plain.size(), 1u);
    }
    if (c.given == Given::kToTheController) {
      ASSERT_EQ(to_controller.size(), 1u);
      EXPECT_EQ(to_controller[0]["value"], "0x60809ff");
      EXPECT_EQ(to_controller[0]["result"], "0x0");
      EXPECT_LT(to_controller[0]["seq"].get<int>(), e.files.SeqOf({{"method", "get_CoreWebView2"}}))
          << "the colour is the first thing the controller hears";
      // The reference that QueryInterface gave is given back; ours stays.
      const auto releases = e.files.Find({{"object", "ICoreWebView2Controller"}, {"method", "Release"}});
      ASSERT_EQ(releases.size(), 1u);
      EXPECT_EQ(releases[0]["refs"], 2);
    }
    if (c.given == Given::kNot) EXPECT_TRUE(to_controller.empty());
    EXPECT_EQ(asked_controller2.size(),
              c.given == Given::kToTheController || (c.color && c.given == Given::kNot) ? 1u : 0u);
    // Options are asked for only with a colour to give, and every one made
    // is let go of.
    const auto made = e.files.Find({{"method", "CreateCoreWebView2ControllerOptions"}, {"result", "0x0"}});
    EXPECT_EQ(made.size(), c.color && !c.script.contains("environment10") ? 1u : 0u);
    for (const Json& options : made) {
      const auto counts = e.files.Find({{"object", "ICoreWebView2ControllerOptions"}, {"id", options["options"]}});
      ASSERT_FALSE(counts.empty());
      int last_refs = -1;
      for (const Json& line : counts) {
        if (line.contains("refs")) last_refs = line["refs"].get<int>();
      }
      EXPECT_EQ(last_refs, 0) << "the options object was released";
    }
    HWND browser = FindWindowExW(e.window, nullptr, L"TarnwickSimulatedBrowser", nullptr);
    ASSERT_NE(browser, nullptr);
    RedrawWindow(browser, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(browser);
    EXPECT_EQ(GetPixel(dc, 2, 2), c.painted);
    ReleaseDC(browser, dc);
  }
}

TEST(ChromiumStates, FocusNotAskedBeforeTheControllerMovesNothing) {
  Embedding e;
  ASSERT_TRUE(e.Embed());
  EXPECT_TRUE(e.files.Find({{"method", "MoveFocus"}}).empty());
}

// The host's queue can be drained inside Embed's wait: what arrives there
// before the browser exists is held and applied in order once it is ready,
// after the page bridge.
TEST(ChromiumHeldCalls, CallsMadeDuringTheWaitAreAppliedInOrderOnceReady) {
  Embedding e;
  hook = [&e] {
    e.Browser().Navigate("https://app.test/held");
    e.Browser().Eval("held()");
    e.Browser().Init("early()");
    e.Browser().NavigateToString("<p>held</p>");
  };
  PostMessageW(e.window, WM_APP, 0, 0);
  ASSERT_TRUE(e.Embed());
  std::vector<std::string> core_calls;
  for (const std::string& method : Methods(e.files, "ICoreWebView2")) {
    // The settings are the browser's own, asked for before anything is held.
    if (method.rfind("add_", 0) != 0 && method != "AddRef" && method != "Release" && method != "get_Settings") {
      core_calls.push_back(method);
    }
  }
  EXPECT_EQ(core_calls, (std::vector<std::string>{"AddScriptToExecuteOnDocumentCreated", "Navigate", "ExecuteScript",
                                                  "AddScriptToExecuteOnDocumentCreated", "NavigateToString"}));
  EXPECT_EQ(e.files.Find({{"method", "Navigate"}, {"uri", "https://app.test/held"}}).size(), 1u);
  EXPECT_EQ(e.files.Find({{"method", "ExecuteScript"}, {"script", "held()"}}).size(), 1u);
  EXPECT_GT(e.files.SeqOf({{"method", "AddScriptToExecuteOnDocumentCreated"}, {"script", "early()"}}),
            e.files.SeqOf({{"method", "AddScriptToExecuteOnDocumentCreated"},
                           {"script", std::string(webview2::kPageBridgeScript)}}));
}

// The loop is asked to end during start-up while the window stays (Terminate
// from another thread, say): Embed gives up without calling it a close, the
// quit message stays for the host's loop, and what the runtime delivers later
// changes nothing.
TEST(ChromiumQuitDuringStartup, TheWaitEndsKeepsTheQuitAndIgnoresLateCompletions) {
  for (const char* hresult : {"0x0", "0x80004005"}) {
    SCOPED_TRACE(hresult);
    Embedding e(Json{{"environment", {{"delay", 300}, {"hresult", hresult}}}});
    PostQuitMessage(7);
    EXPECT_FALSE(e.Browser().Embed(e.window));
    EXPECT_TRUE(e.Browser().QuitDuringStartup());
    EXPECT_FALSE(e.Browser().ClosedDuringStartup()) << "the window is still there";
    MSG quit{};
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
    PumpFor(600);  // the late completion arrives
    EXPECT_FALSE(e.Browser().Failure()) << "a late failure is not the program's any more";
    EXPECT_EQ(e.files.Find({{"type", "event"}, {"name", "EnvironmentCompleted"}}).size(), 1u);
    EXPECT_TRUE(e.files.Find({{"method", "CreateCoreWebView2Controller"}}).empty());
    // Calls after the failed start-up reach nothing.
    e.Browser().Navigate(kStart);
    e.Browser().Resize();
    EXPECT_TRUE(e.Browser().GetSettings().err);
  }
}

// The window is destroyed while the runtime starts (the user closed it): the
// environment that arrives then is put into no window, and nothing is fatal.
TEST(ChromiumQuitDuringStartup, AnEnvironmentForADestroyedWindowIsLeftAlone) {
  Embedding e(Json::object());
  PostMessageW(e.window, WM_CLOSE, 0, 0);  // destroys the plain test window
  PostQuitMessage(0);                      // as the host's window procedure does then
  EXPECT_FALSE(e.Browser().Embed(e.window));
  EXPECT_TRUE(e.Browser().ClosedDuringStartup());
  EXPECT_FALSE(e.Browser().Failure());
  PumpFor(300);
  EXPECT_EQ(e.files.Find({{"type", "event"}, {"name", "EnvironmentCompleted"}}).size(), 1u);
  EXPECT_TRUE(e.files.Find({{"method", "CreateCoreWebView2Controller"}}).empty());
  MSG quit{};
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// ---- the event routes ----

TEST(ChromiumRoutes, NavigationStarting) {
  struct Case {
    const char* name;
    bool callback;
    bool uri_fails;
    const char* link;
    bool cancelled;
    bool reads_uri;
  };
  const Case cases[] = {
      {"no callback: proceeds untouched", false, false, "https://elsewhere.test/", false, false},
      {"allowed", true, false, "https://app.test/next", false, true},
      {"refused", true, false, "https://elsewhere.test/", true, true},
      {"unreadable target: refused", true, true, "https://app.test/next", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json script = {{"pages", {{kStart, {{{"event", "link"}, {"uri", c.link}}}}}}};
    if (c.uri_fails) {
      script["faults"] = {
          {{"call", "ICoreWebView2NavigationStartingEventArgs.get_Uri"}, {"hresult", "0x80004005"}, {"skip", 1}}};
    }
    Embedding e(script);
    int asked = 0;
    if (c.callback) {
      e.options.NavigationAllowed = [&asked](std::string_view uri) {
        ++asked;
        return OwnHost(uri);
      };
    }
    ASSERT_TRUE(e.Embed());
    e.Open();
    const auto outcome = e.files.Find({{"type", "outcome"}, {"event", "NavigationStarting"}, {"uri", c.link}});
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0]["cancelled"], c.cancelled);
    const auto reads = e.files.Find({{"object", "ICoreWebView2NavigationStartingEventArgs"}, {"method", "get_Uri"}});
    EXPECT_EQ(reads.size(), c.reads_uri ? 2u : 0u);
    EXPECT_EQ(e.files.Find({{"method", "put_Cancel"}}).size(), c.cancelled ? 1u : 0u);
    EXPECT_EQ(e.files.Find({{"method", "put_Cancel"}, {"value", 1}}).size(), c.cancelled ? 1u : 0u);
    if (c.uri_fails) EXPECT_EQ(asked, 1) << "only the start page reached the predicate";
  }
}

// A refused request reaches the embedder's callback only when the runtime
// says the user started it and, a navigation, that it is no redirect; and
// only after the runtime's event has returned.
TEST(ChromiumRoutes, RefusedRequestsTheUserStarted) {
  struct Case {
    const char* name;
    Json event;
    const char* fault;  // a flag getter that fails, or null
    bool reported;
  };
  const Json user_link = {{"event", "link"}, {"uri", "https://elsewhere.test/a?b"}};
  const Json user_window = {{"event", "windowOpen"}, {"uri", "https://elsewhere.test/a?b"}};
  Json scripted_link = user_link;
  scripted_link["userInitiated"] = false;
  Json redirected_link = user_link;
  redirected_link["redirected"] = true;
  Json scripted_window = user_window;
  scripted_window["userInitiated"] = false;
  const Json allowed_link = {{"event", "link"}, {"uri", "https://app.test/next"}};
  const Case cases[] = {
      {"a click on a link to another site", user_link, nullptr, true},
      {"a script's navigation", scripted_link, nullptr, false},
      {"a redirect", redirected_link, nullptr, false},
      {"an allowed navigation", allowed_link, nullptr, false},
      {"unreadable IsUserInitiated", user_link, "ICoreWebView2NavigationStartingEventArgs.get_IsUserInitiated", false},
      {"unreadable IsRedirected", user_link, "ICoreWebView2NavigationStartingEventArgs.get_IsRedirected", false},
      {"a click asking for a new window", user_window, nullptr, true},
      {"a script asking for a new window", scripted_window, nullptr, false},
      {"unreadable new-window IsUserInitiated", user_window,
       "ICoreWebView2NewWindowRequestedEventArgs.get_IsUserInitiated", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json script = {{"pages", {{kStart, Json::array({c.event})}}}};
    if (c.fault != nullptr) script["faults"] = {{{"call", c.fault}, {"hresult", "0x80004005"}}};
    Embedding e(script);
    e.options.NavigationAllowed = OwnHost;
    e.options.NewWindowAllowed = [](std::string_view) { return false; };
    std::vector<std::string> reported;
    bool after_event = true;
    const std::string outcome_event = c.event["event"] == "link" ? "NavigationStarting" : "NewWindowRequested";
    e.options.OpenExternally = [&](std::string_view uri) {
      reported.emplace_back(uri);
      after_event = after_event &&
                    !e.files.Find({{"type", "outcome"}, {"event", outcome_event}, {"uri", std::string(uri)}}).empty();
    };
    ASSERT_TRUE(e.Embed());
    e.Open();
    Pump();
    EXPECT_EQ(reported,
              c.reported ? std::vector<std::string>{"https://elsewhere.test/a?b"} : std::vector<std::string>{});
    EXPECT_TRUE(after_event) << "the callback ran inside the runtime's event";
    // Whatever the callback hears, the app's window stays where it was.
    const auto outcome = e.files.Find({{"type", "outcome"}, {"event", outcome_event}, {"uri", c.event["uri"]}});
    ASSERT_EQ(outcome.size(), 1u);
    if (outcome_event == "NewWindowRequested") {
      EXPECT_EQ(outcome[0]["windowOpened"], false);
    } else {
      EXPECT_EQ(outcome[0]["cancelled"], c.event["uri"] != "https://app.test/next");
    }
  }
}

// Right-click editing: the filter is registered before the menus go on, and
// a menu with every kind of item keeps exactly the editing ones; a runtime
// without ICoreWebView2_11 keeps its menus off.
TEST(ChromiumRoutes, ContextMenusKeepOnlyEditing) {
  const Json every_kind = {"back",
                           "forward",
                           "reload",
                           "cut",
                           "copy",
                           "paste",
                           "pasteAsPlainText",
                           "pasteAndMatchStyle",
                           "selectAll",
                           "undo",
                           "redo",
                           "emoji",
                           "spellCheck",
                           "saveAs",
                           "print",
                           "inspectElement",
                           "viewPageSource",
                           "openLinkInNewWindow",
                           "copyLinkLocation",
                           "saveImageAs",
                           "other",
                           "",
                           "Cut",
                           "copy "};
  const Json editing = {"cut",  "copy", "paste", "pasteAsPlainText", "pasteAndMatchStyle", "selectAll",
                        "undo", "redo", "emoji", "spellCheck"};
  // Submenus are judged by the same rule, item by item: one named for
  // editing keeps only its editing children, and goes when none is left.
  const Json submenus = {"copy",
                         {{"name", "spellCheck"}, {"children", {"spellCheck", "saveAs", "languageSettings"}}},
                         {{"name", "spellCheck"}, {"children", {"print", "inspectElement"}}},
                         {{"name", "shareMenu"}, {"children", {"copy", "paste"}}},
                         {{"name", "paste"}, {"children", {{{"name", "copy"}, {"children", {"saveAs"}}}, "undo"}}}};
  const Json submenus_kept = {
      "copy", {{"name", "spellCheck"}, {"children", {"spellCheck"}}}, {{"name", "paste"}, {"children", {"undo"}}}};
  struct Case {
    const char* name;
    bool runtime11;
    bool option;
    Json items;
    bool menus_on;
    Json shown;  // null: no menu
  };
  const Case cases[] = {
      {"every kind of item", true, true, every_kind, true, editing},
      {"submenus filtered by the same rule", true, true, submenus, true, submenus_kept},
      {"nothing to edit: no empty menu", true, true, Json{"back", "print", "inspectElement"}, true, nullptr},
      {"an old runtime: menus stay off", false, true, every_kind, false, nullptr},
      {"not asked for: menus stay off", true, false, every_kind, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json script = {{"pages", {{kStart, {{{"event", "contextMenu"}, {"items", c.items}}}}}}};
    if (!c.runtime11) script["coreWebView2_11"] = false;
    Embedding e(script);
    e.options.EditingContextMenus = c.option;
    ASSERT_TRUE(e.Embed());
    e.Open();
    const auto puts = e.files.Find({{"method", "put_AreDefaultContextMenusEnabled"}});
    ASSERT_EQ(puts.size(), c.menus_on ? 2u : 1u);
    EXPECT_EQ(puts[0]["value"], 0);
    const auto added = e.files.Find({{"method", "add_ContextMenuRequested"}});
    EXPECT_EQ(added.size(), c.menus_on ? 1u : 0u);
    if (c.menus_on) {
      EXPECT_EQ(puts[1]["value"], 1);
      EXPECT_LT(e.files.SeqOf({{"method", "add_ContextMenuRequested"}}),
                e.files.SeqOf({{"method", "put_AreDefaultContextMenusEnabled"}, {"value", 1}}))
          << "the filter is in place before the menus go on";
    }
    const auto outcome = e.files.Find({{"type", "outcome"}, {"event", "ContextMenuRequested"}});
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0]["shown"], !c.shown.is_null());
    if (!c.shown.is_null()) EXPECT_EQ(outcome[0]["items"], c.shown);
  }
}

// A menu the host cannot read or change is not shown at all.
TEST(ChromiumRoutes, ContextMenuThatCannotBeFilteredIsNotShown) {
  const char* faults[] = {"ICoreWebView2ContextMenuRequestedEventArgs.get_MenuItems",
                          "ICoreWebView2ContextMenuItemCollection.get_Count",
                          "ICoreWebView2ContextMenuItemCollection.RemoveValueAtIndex"};
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    Json script = {{"pages", {{kStart, {{{"event", "contextMenu"}, {"items", {"copy", "print"}}}}}}},
                   {"faults", {{{"call", fault}, {"hresult", "0x80004005"}}}}};
    Embedding e(script);
    e.options.EditingContextMenus = true;
    ASSERT_TRUE(e.Embed());
    e.Open();
    const auto outcome = e.files.Find({{"type", "outcome"}, {"event", "ContextMenuRequested"}});
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0]["shown"], false);
  }
  // An item whose name cannot be read goes; the others are judged as usual.
  Json script = {
      {"pages", {{kStart, {{{"event", "contextMenu"}, {"items", {"print", "copy", "paste"}}}}}}},
      {"faults", {{{"call", "ICoreWebView2ContextMenuItem.get_Name"}, {"hresult", "0x80004005"}, {"times", 1}}}}};
  Embedding e(script);
  e.options.EditingContextMenus = true;
  ASSERT_TRUE(e.Embed());
  e.Open();
  const auto outcome = e.files.Find({{"type", "outcome"}, {"event", "ContextMenuRequested"}});
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(outcome[0]["items"], Json({"copy"}))
      << "visited from the end: \"paste\" went unread, \"print\" by its name";
  EXPECT_EQ(outcome[0]["shown"], true);
}

TEST(ChromiumRoutes, NewWindowRequested) {
  struct Case {
    const char* name;
    int callback;  // -1 none, 0 refuses, 1 allows
    bool uri_fails;
    bool opened;
  };
  const Case cases[] = {
      {"no callback: refused", -1, false, false},
      {"callback refuses", 0, false, false},
      {"callback allows: left to the runtime", 1, false, true},
      {"unreadable target: refused", 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json script = {{"pages", {{kStart, {{{"event", "windowOpen"}, {"uri", "https://popup.test/"}}}}}}};
    if (c.uri_fails) {
      script["faults"] = {{{"call", "ICoreWebView2NewWindowRequestedEventArgs.get_Uri"}, {"hresult", "0x80004005"}}};
    }
    Embedding e(script);
    if (c.callback >= 0) {
      const bool allow = c.callback == 1;
      e.options.NewWindowAllowed = [allow](std::string_view uri) {
        EXPECT_EQ(uri, "https://popup.test/");
        return allow;
      };
    }
    ASSERT_TRUE(e.Embed());
    e.Open();
    const auto outcome = e.files.Find({{"type", "outcome"}, {"event", "NewWindowRequested"}});
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0]["windowOpened"], c.opened);
    EXPECT_EQ(e.files.Find({{"method", "put_Handled"}, {"value", 1}}).size(), c.opened ? 0u : 1u);
  }
}

TEST(ChromiumRoutes, WebMessagesReachTheBridgeOnlyFromTheAppsOwnDocuments) {
  struct Case {
    const char* name;
    Json message;
    const char* source;
    bool predicate;
    std::vector<std::string> delivered;
    std::optional<std::string> echoed;  // none: nothing posted back
  };
  const std::string text = "{\"id\":1,\"method\":\"ping\"} \xC3\xBC";
  const std::string nul("{\"id\":1}\0{\"id\":2}", 17);
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::vector<Case> cases = {
      {"string from the app", text, "https://app.test/start", true, {text}, text},
      {"not a string", {{"id", 1}}, "https://app.test/start", true, {""}, std::nullopt},
      {"from a frame of another site: neither delivered nor echoed",
       "steal",
       "https://ads.test/frame",
       true,
       {},
       std::nullopt},
      {"no predicate: every source", "hello", "https://ads.test/frame", false, {"hello"}, "hello"},
      {"a NUL inside: delivered and echoed whole", nul, "https://app.test/start", true, {nul}, nul},
      {"from the page bridge: echoed without its token",
       token + text,
       "https://app.test/start",
       true,
       {token + text},
       text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Embedding e(Json{{"pages", {{kStart, {{{"event", "message"}, {"message", c.message}, {"source", c.source}}}}}}});
    std::vector<std::string> delivered;
    e.page_message = [&delivered](std::string_view message) { delivered.emplace_back(message); };
    if (c.predicate) e.options.NavigationAllowed = OwnHost;
    ASSERT_TRUE(e.Embed());
    e.Open();
    EXPECT_EQ(delivered, c.delivered);
    // Posted back as JSON, the form that holds a NUL.
    EXPECT_TRUE(e.files.Find({{"method", "PostWebMessageAsString"}}).empty());
    const auto posted = e.files.Find({{"method", "PostWebMessageAsJson"}});
    if (!c.echoed) {
      EXPECT_TRUE(posted.empty());
    } else {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(Json::parse(posted[0].value("json", "")), *c.echoed);
    }
    EXPECT_EQ(LiveStrings(), 0) << "every string of the runtime released";
  }
}

// A table of the test's own: kinds the product does not choose alike, so a
// wrong mapping of kinds shows.
webview2::PermissionAnswer TestTable(webview2::Permission permission) {
  switch (permission) {
    case webview2::Permission::ClipboardRead: return webview2::PermissionAnswer::Allow;
    case webview2::Permission::Camera: return webview2::PermissionAnswer::Ask;
    case webview2::Permission::Location: return webview2::PermissionAnswer::Allow;
    default: return webview2::PermissionAnswer::Deny;
  }
}

// The app's own pages get the table's answer; every other page or frame is
// refused without a prompt; no answer is kept in the profile where the
// runtime can keep one; without a table the runtime answers by itself.
TEST(ChromiumRoutes, PermissionsByTableForOwnPagesRefusedForOthers) {
  struct Case {
    const char* name;
    int kind;
    const char* uri;
    bool predicate;
    bool table;
    Json faults;
    bool args3;
    int state;
    bool put_state;
  };
  const Json kUriFails = {{{"call", "ICoreWebView2PermissionRequestedEventArgs.get_Uri"}, {"hresult", "0x80004005"}}};
  const Json kKindFails = {
      {{"call", "ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind"}, {"hresult", "0x80004005"}}};
  const Case cases[] = {
      {"clipboard from the app: allowed", 6, "https://app.test/", true, true, Json::array(), true, 1, true},
      {"camera from the app: the runtime asks", 2, "https://app.test/", true, true, Json::array(), true, 0, true},
      {"location from the app, as this table says", 3, "https://app.test/", true, true, Json::array(), true, 1, true},
      {"notifications from the app: not in this table", 4, "https://app.test/", true, true, Json::array(), true, 2,
       true},
      {"a kind newer than the library: the table's Other", 42, "https://app.test/", true, true, Json::array(), true, 2,
       true},
      {"clipboard from a third-party frame: refused", 6, "https://ads.test/", true, true, Json::array(), true, 2, true},
      {"camera from a third-party frame: refused, no prompt", 2, "https://ads.test/", true, true, Json::array(), true,
       2, true},
      {"origin unreadable: refused", 6, "https://app.test/", true, true, kUriFails, true, 2, true},
      {"kind unreadable: refused", 6, "https://app.test/", true, true, kKindFails, true, 2, true},
      {"no predicate: the table for every origin", 6, "https://ads.test/", false, true, Json::array(), true, 1, true},
      {"a runtime without SavesInProfile still gets the answer", 6, "https://app.test/", true, true, Json::array(),
       false, 1, true},
      {"no table: the runtime's own handling", 6, "https://app.test/", true, false, Json::array(), true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json script = {{"pages", {{kStart, {{{"event", "permission"}, {"kind", c.kind}, {"uri", c.uri}}}}}}};
    if (!c.faults.empty()) script["faults"] = c.faults;
    if (!c.args3) script["permissionArgs3"] = false;
    Embedding e(script);
    if (c.predicate) e.options.NavigationAllowed = OwnHost;
    if (c.table) e.options.OwnPagePermissions = TestTable;
    ASSERT_TRUE(e.Embed());
    e.Open();
    const auto outcome = e.files.Find({{"type", "outcome"}, {"event", "PermissionRequested"}});
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_EQ(outcome[0]["state"], c.state);
    EXPECT_EQ(outcome[0]["savedInProfile"], false);
    EXPECT_EQ(e.files.Find({{"method", "put_State"}, {"value", c.state}}).size(), c.put_state ? 1u : 0u);
    EXPECT_EQ(e.files.Find({{"method", "put_SavesInProfile"}, {"value", 0}}).size(), c.table && c.args3 ? 1u : 0u);
  }
}

// A table that throws refuses, and the browser goes on.
TEST(ChromiumRoutes, APermissionTableThatThrowsRefuses) {
  Embedding e(Json{{"pages", {{kStart, {{{"event", "permission"}, {"kind", 6}, {"uri", "https://app.test/"}}}}}}});
  e.options.NavigationAllowed = OwnHost;
  e.options.OwnPagePermissions = [](webview2::Permission) -> webview2::PermissionAnswer {
    throw std::runtime_error("table broken");
  };
  ASSERT_TRUE(e.Embed());
  e.Open();
  const auto outcome = e.files.Find({{"type", "outcome"}, {"event", "PermissionRequested"}});
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(outcome[0]["state"], 2);
  EXPECT_FALSE(static_cast<bool>(e.Browser().Failure()));
}

// ---- failed processes ----

Json FailingStart(Json events) {
  return Json{{"pages", {{kStart, std::move(events)}}}};
}

std::size_t Count(const SimFiles& files, const Json& fields) {
  return files.Find(fields).size();
}

// A renderer that exits gets the page reloaded; one that exits on every load
// is reloaded only so often, and then its error page stays. Other kinds
// leave the browser as it is.
TEST(ChromiumProcessFailed, RendererExitsReloadWithinTheLimitOtherKindsChangeNothing) {
  struct Case {
    const char* name;
    Json events;
    std::size_t reloads;
    std::size_t failures;
  };
  const Case cases[] = {
      {"one renderer exit", {{{"event", "processFailed"}, {"kind", 1}, {"times", 1}}}, 1, 1},
      {"a renderer that exits on every load",
       {{{"event", "processFailed"}, {"kind", 1}}},
       static_cast<std::size_t>(edge::kReloadsPerMinute),
       static_cast<std::size_t>(edge::kReloadsPerMinute) + 1},
      {"unresponsive, frame, GPU and unknown processes",
       {{{"event", "processFailed"}, {"kind", 2}},
        {{"event", "processFailed"}, {"kind", 3}},
        {{"event", "processFailed"}, {"kind", 6}},
        {{"event", "processFailed"}, {"kind", 9}}},
       0,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Embedding e(FailingStart(c.events));
    e.options.NavigationAllowed = OwnHost;
    ASSERT_TRUE(e.Embed());
    e.Open();
    EXPECT_EQ(Count(e.files, {{"type", "event"}, {"name", "ProcessFailed"}}), c.failures);
    EXPECT_EQ(Count(e.files, {{"type", "invoked"}, {"handler", "ProcessFailed"}, {"result", "0x0"}}), c.failures);
    const auto reloads = e.files.Find({{"object", "ICoreWebView2"}, {"method", "Reload"}});
    ASSERT_EQ(reloads.size(), c.reloads);
    for (const Json& reload : reloads) EXPECT_EQ(reload["uri"], kStart);
    // Each reload loads the page again through the policy.
    EXPECT_EQ(
        Count(e.files, {{"type", "outcome"}, {"event", "NavigationStarting"}, {"uri", kStart}, {"cancelled", false}}),
        1 + c.reloads);
    EXPECT_EQ(Count(e.files, {{"type", "entry"}}), 1u) << "the browser itself stays";
  }
}

// The browser process exits: a new environment and controller in the same
// window, with the colour, settings, handlers, page bridge and document
// scripts of the old one, back on the last allowed page, where the policy,
// the bridge and the permission answers still hold.
TEST(ChromiumProcessFailed, ABrowserExitBringsUpANewBrowserWithTheSamePolicy) {
  Embedding e(FailingStart({
      {{"event", "processFailed"}, {"kind", 0}, {"times", 1}},
      {{"event", "message"}, {"message", "ping"}, {"source", kStart}},
      {{"event", "permission"}, {"kind", 6}, {"uri", "https://app.test/"}},
      {{"event", "permission"}, {"kind", 6}, {"uri", "https://ads.test/"}},
      {{"event", "link"}, {"uri", "https://elsewhere.test/"}},
      {{"event", "windowOpen"}, {"uri", "https://app.test/popup"}},
  }));
  std::vector<std::string> delivered;
  e.page_message = [&delivered](std::string_view m) { delivered.emplace_back(m); };
  e.options.NavigationAllowed = OwnHost;
  e.options.OwnPagePermissions = TestTable;
  e.options.MainWindow.Background = 0x090806u;
  ASSERT_TRUE(e.Embed());
  e.Browser().Init("window.app=1");
  e.Open();
  PumpFor(300);

  EXPECT_EQ(Count(e.files, {{"type", "entry"}}), 2u) << "a second environment was asked for";
  EXPECT_EQ(Count(e.files, {{"type", "event"}, {"name", "ControllerCreated"}}), 2u);
  EXPECT_EQ(Count(e.files, {{"method", "get_Settings"}}), 2u);
  EXPECT_EQ(Count(e.files, {{"method", "put_AreDevToolsEnabled"}, {"value", 0}}), 2u);
  EXPECT_EQ(Count(e.files, {{"method", "put_DefaultBackgroundColor"}, {"value", "0x60809ff"}}), 2u);
  EXPECT_EQ(Count(e.files, {{"method", "add_ProcessFailed"}}), 2u);
  EXPECT_EQ(Count(e.files, {{"method", "(closed)"}}), 0u) << "nothing asked of the dead browser";
  // The restart runs after the failure's event has returned: nothing of the
  // runtime's is released, and no new browser asked for, inside it. (Each
  // session numbers its lines anew, so the file's order is what counts.)
  const std::vector<Json> trace = e.files.Trace();
  std::size_t raised = trace.size(), returned = trace.size(), second_entry = trace.size();
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const Json& line = trace[i];
    if (line.value("type", "") == "event" && line.value("name", "") == "ProcessFailed" && raised == trace.size())
      raised = i;
    if (line.value("type", "") == "invoked" && line.value("handler", "") == "ProcessFailed" && returned == trace.size())
      returned = i;
    if (line.value("type", "") == "entry" && i > 0 && second_entry == trace.size() && raised < i) second_entry = i;
  }
  ASSERT_LT(raised, returned);
  for (std::size_t i = raised; i < returned; ++i) {
    EXPECT_NE(trace[i].value("method", ""), "Release") << "released inside the event: " << trace[i].dump();
  }
  EXPECT_GT(second_entry, returned) << "the new browser is asked for after the event";
  // The new browser's documents get the bridge and the host's script, in order.
  const auto created = e.files.Find({{"type", "outcome"}, {"event", "DocumentCreated"}});
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1]["uri"], kStart);
  EXPECT_EQ(created[1]["scripts"], Json::array({std::string(webview2::kPageBridgeScript), "window.app=1"}));
  EXPECT_EQ(Count(e.files, {{"method", "Navigate"}, {"uri", kStart}}), 2u) << "back to the last allowed page";
  // The policy, the bridge and the permission answers, in the new browser.
  EXPECT_EQ(delivered, std::vector<std::string>{"ping"});
  const auto states = e.files.Find({{"type", "outcome"}, {"event", "PermissionRequested"}});
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]["state"], 1);
  EXPECT_EQ(states[1]["state"], 2);
  const auto away =
      e.files.Find({{"type", "outcome"}, {"event", "NavigationStarting"}, {"uri", "https://elsewhere.test/"}});
  ASSERT_EQ(away.size(), 1u);
  EXPECT_EQ(away[0]["cancelled"], true);
  const auto opened = e.files.Find({{"type", "outcome"}, {"event", "NewWindowRequested"}});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["windowOpened"], false);
  // The new browser fills the window and answers the host's calls.
  HWND browser = FindWindowExW(e.window, nullptr, L"TarnwickSimulatedBrowser", nullptr);
  ASSERT_NE(browser, nullptr);
  e.Browser().Eval("after()");
  EXPECT_EQ(Count(e.files, {{"method", "ExecuteScript"}, {"script", "after()"}, {"result", "0x0"}}), 1u);
}

// Calls the host makes while the new browser is on its way wait for it.
TEST(ChromiumProcessFailed, CallsDuringTheRestartReachTheNewBrowser) {
  Embedding e(FailingStart({{{"event", "processFailed"}, {"kind", 0}, {"times", 1}}}));
  e.options.NavigationAllowed = OwnHost;
  ASSERT_TRUE(e.Embed());
  e.Browser().Navigate(kStart);
  // Until the failure: the start page loads, and its event kills the browser.
  for (int i = 0; i < 200 && Count(e.files, {{"type", "entry"}}) < 2; ++i) {
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  ASSERT_EQ(Count(e.files, {{"type", "entry"}}), 2u);
  e.Browser().Eval("during()");
  // A reply to the page that went with the old browser goes nowhere.
  e.Browser().EvalInDocument("stale()", e.Browser().Document() - 1);
  e.Browser().Resize();
  e.Browser().Focus();
  Pump();
  EXPECT_EQ(Count(e.files, {{"method", "(closed)"}}), 0u);
  EXPECT_EQ(Count(e.files, {{"method", "ExecuteScript"}, {"script", "during()"}, {"result", "0x0"}}), 1u);
  EXPECT_EQ(Count(e.files, {{"method", "ExecuteScript"}, {"script", "stale()"}}), 0u);
}

// Failures come back as values with the runtime's HRESULT: during start-up
// from Embed, afterwards through Failure and a quit message with status 1 for
// the host's loop. The process goes on either way.
TEST(ChromiumFailures, AreErrorValuesWithTheirCodeAndTheProcessGoesOn) {
  struct Case {
    const char* name;
    Json script;
    std::string message;
    std::uint32_t code;
    // Whether the error says the runtime is not installed (the box then says
    // where to get it).
    bool runtime_missing;
  };
  const Case cases[] = {
      {"environment",
       {{"environment", {{"hresult", "0x80070002"}}}},
       "Creating environment failed with 80070002",
       0x80070002u,
       true},
      {"environment, access denied",
       {{"environment", {{"hresult", "0x80070005"}}}},
       "Creating environment failed with 80070005",
       0x80070005u,
       false},
      {"controller",
       {{"controller", {{"hresult", "0x80070002"}}}},
       "Creating controller failed with 80070002",
       0,
       false},
      {"settings",
       {{"faults", {{{"call", "ICoreWebView2.get_Settings"}, {"hresult", "0x80070002"}}}}},
       "80070002: " + webview2::w32::ErrorText(0x80070002),
       0x80070002u,
       false},
      {"loader", {{"entryResult", "0x80070002"}}, "WebView2 could not be created", 0x80070002u, true},
      {"loader, path not found", {{"entryResult", "0x80070003"}}, "WebView2 could not be created", 0x80070003u, true},
      {"loader, access denied", {{"entryResult", "0x80070005"}}, "WebView2 could not be created", 0x80070005u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Embedding e(c.script);
    const webview2::Error failed = e.Browser().Embed(e.window);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed.message(), c.message);
    EXPECT_EQ(failed.code(), c.code) << "a wrapping error keeps its cause's code";
    EXPECT_EQ(failed.marked(webview2::Mark::RuntimeMissing), c.runtime_missing);
    if (std::string(c.name) == "loader") {
      EXPECT_EQ(failed.unwrap().message(), "Result: 80070002") << "the line that led to it";
      EXPECT_EQ(failed.unwrap().codeKind(), webview2::CodeKind::HResult);
    }
    MSG quit{};
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "Embed's own wait saw it";
  }

  Embedding e;
  ASSERT_TRUE(e.Embed());
  e.Browser().Eval(std::string("a\0b", 3));
  ASSERT_TRUE(e.Browser().Failure());
  EXPECT_EQ(e.Browser().Failure().message(), "the script contains a NUL character at byte 1");
  MSG quit{};
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 1u);
  e.Browser().Eval("after()");
  EXPECT_EQ(e.Browser().Failure().message(), "the script contains a NUL character at byte 1") << "the first stays";
}

// An embedder's navigation rule that throws: the navigation is refused, never
// let through, and the process goes on.
TEST(ChromiumFailures, AThrowingRuleRefusesInsteadOfEndingTheProcess) {
  Embedding e;
  e.options.NavigationAllowed = [](std::string_view uri) -> bool {
    if (uri.find("throw") != std::string_view::npos) throw std::runtime_error("rule");
    return true;
  };
  ASSERT_TRUE(e.Embed());
  e.Browser().Navigate("https://app.test/throw");
  Pump();
  EXPECT_EQ(Count(e.files, {{"type", "outcome"},
                            {"event", "NavigationStarting"},
                            {"uri", "https://app.test/throw"},
                            {"cancelled", true}}),
            1u);
  EXPECT_FALSE(e.Browser().Failure());
}

// A reply runs only in the document that made the call: not after the page
// has navigated away, and not in the page a new browser shows after a restart.
TEST(ChromiumReplies, GoOnlyToTheDocumentThatAsked) {
  Embedding e;
  e.options.NavigationAllowed = OwnHost;
  ASSERT_TRUE(e.Embed());
  e.Open();
  const std::uint64_t first = e.Browser().Document();
  e.Browser().EvalInDocument("reply(1)", first);
  Pump();
  EXPECT_EQ(Count(e.files, {{"method", "ExecuteScript"}, {"script", "reply(1)"}}), 1u);
  e.Browser().Navigate("https://app.test/next");
  Pump();
  EXPECT_NE(e.Browser().Document(), first);
  e.Browser().EvalInDocument("reply(2)", first);
  Pump();
  EXPECT_EQ(Count(e.files, {{"method", "ExecuteScript"}, {"script", "reply(2)"}}), 0u);
  // A refused navigation leaves the document where it was.
  const std::uint64_t second = e.Browser().Document();
  e.Browser().Navigate("https://elsewhere.test/");
  Pump();
  EXPECT_EQ(e.Browser().Document(), second);
  e.Browser().EvalInDocument("reply(3)", second);
  Pump();
  EXPECT_EQ(Count(e.files, {{"method", "ExecuteScript"}, {"script", "reply(3)"}}), 1u);
}

// A call the leaving page sends after the next navigation has started, but
// before the new document commits, is the leaving page's: its reply never
// reaches the page that replaces it.
TEST(ChromiumReplies, ACallSentBeforeTheNextDocumentCommitsStaysWithTheLeavingPage) {
  Embedding e(Json{{"pages",
                    {{kStart,
                      {{{"event", "link"}, {"uri", "https://app.test/next"}},
                       {{"event", "message"}, {"message", "call"}, {"source", kStart}}}}}}});
  e.options.NavigationAllowed = OwnHost;
  std::vector<std::uint64_t> stamped;
  e.page_message = [&e, &stamped](std::string_view) { stamped.push_back(e.Browser().Document()); };
  ASSERT_TRUE(e.Embed());
  e.Open();
  ASSERT_EQ(stamped.size(), 1u);
  ASSERT_EQ(Count(e.files, {{"type", "event"}, {"name", "ContentLoading"}, {"uri", "https://app.test/next"}}), 1u);
  EXPECT_EQ(stamped[0] + 1, e.Browser().Document()) << "the call was the start page's, the next page is another";
  e.Browser().EvalInDocument("reply()", stamped[0]);
  Pump();
  EXPECT_EQ(Count(e.files, {{"method", "ExecuteScript"}, {"script", "reply()"}}), 0u);
}

// The restart never runs inside the runtime's failure event: when it cannot
// be queued for later, the browser ends with an error value instead.
TEST(ChromiumProcessFailed, ARestartThatCannotBeQueuedEndsTheBrowser) {
  Embedding e(FailingStart({{{"event", "processFailed"}, {"kind", 0}, {"times", 1}}}));
  e.options.NavigationAllowed = OwnHost;
  e.run_later_works = false;
  ASSERT_TRUE(e.Embed());
  e.Open();
  PumpFor(300);
  const webview2::Error failed = e.Browser().Failure();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.message(), "The browser process exited and a new one could not be started");
  EXPECT_EQ(failed.unwrap().message(), "the restart could not be queued on the window thread");
  EXPECT_EQ(Count(e.files, {{"type", "entry"}}), 1u) << "no new browser asked for";
  MSG quit{};
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 1u);
}

// From the moment the browser has failed, what the page asks for is refused,
// although the rules would allow it: the policy fails closed.
TEST(ChromiumFailures, AfterAFailureNavigationsAndNewWindowsAreRefused) {
  Embedding e(FailingStart({
      {{"event", "message"}, {"message", "fail now"}, {"source", kStart}},
      {{"event", "link"}, {"uri", "https://app.test/next"}},
      {{"event", "windowOpen"}, {"uri", "https://app.test/popup"}},
  }));
  e.options.NavigationAllowed = OwnHost;
  e.options.NewWindowAllowed = OwnHost;
  e.page_message = [&e](std::string_view) { e.Browser().Eval(std::string("a\0b", 3)); };
  ASSERT_TRUE(e.Embed());
  e.Open();
  ASSERT_TRUE(e.Browser().Failure());
  const auto next =
      e.files.Find({{"type", "outcome"}, {"event", "NavigationStarting"}, {"uri", "https://app.test/next"}});
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0]["cancelled"], true);
  const auto popup = e.files.Find({{"type", "outcome"}, {"event", "NewWindowRequested"}});
  ASSERT_EQ(popup.size(), 1u);
  EXPECT_EQ(popup[0]["windowOpened"], false);
  MSG quit{};
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// ---- zoom ----

// The user's zoom is set back as the browser's default, so the next page
// keeps it; the host's own factor (the embedder's, and the one set back) is
// never taken for a change of the user's; a factor the runtime brings into
// its range is kept as brought, without a loop.
TEST(ChromiumRoutes, TheUsersZoomHoldsAcrossNavigations) {
  struct Case {
    const char* name;
    std::optional<double> initial;
    Json events;
    std::vector<double> puts;
    std::vector<double> told;
    double next_page_zoom;
  };
  const Json kZoomThenAway = {{{"event", "zoom"}, {"factor", 1.25}},
                              {{"event", "link"}, {"uri", "https://app.test/next"}}};
  const Case cases[] = {
      {"the user zooms, then follows a link", std::nullopt, kZoomThenAway, {1.0, 1.25}, {1.25}, 1.25},
      {"the embedder's zoom, then the user's", 1.5, kZoomThenAway, {1.5, 1.25}, {1.25}, 1.25},
      {"the embedder's zoom alone holds", 1.5, {{{"event", "link"}, {"uri", "https://app.test/next"}}}, {1.5}, {}, 1.5},
      {"an embedder's zoom out of range is kept as the runtime brings it",
       9.0,
       {{{"event", "link"}, {"uri", "https://app.test/next"}}},
       {9.0, 5.0},
       {5.0},
       5.0},
      {"the user returns to the default: nothing to tell",
       1.5,
       {{{"event", "zoom"}, {"factor", 1.5}}, {{"event", "link"}, {"uri", "https://app.test/next"}}},
       {1.5},
       {},
       1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Embedding e(Json{{"pages", {{kStart, c.events}}}});
    e.options.NavigationAllowed = OwnHost;
    e.options.Zoom = c.initial;
    std::vector<double> told;
    e.options.ZoomChanged = [&told](double zoom) { told.push_back(zoom); };
    ASSERT_TRUE(e.Embed());
    e.Open();
    Pump();
    std::vector<double> puts;
    for (const Json& put : e.files.Find({{"method", "put_ZoomFactor"}})) puts.push_back(put["value"].get<double>());
    EXPECT_EQ(puts, c.puts);
    EXPECT_EQ(told, c.told);
    const auto next =
        e.files.Find({{"type", "outcome"}, {"event", "DocumentCreated"}, {"uri", "https://app.test/next"}});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["zoom"].get<double>(), c.next_page_zoom);
    EXPECT_LE(e.files.Find({{"type", "event"}, {"name", "ZoomFactorChanged"}}).size(), 1u) << "no loop";
  }
}

// Without either option the runtime's own rules hold: no handler, no factor.
TEST(ChromiumRoutes, ZoomLeftToTheRuntimeWithoutOptions) {
  Embedding e(Json{{"pages", {{kStart, {{{"event", "zoom"}, {"factor", 1.25}}}}}}});
  ASSERT_TRUE(e.Embed());
  e.Open();
  EXPECT_TRUE(e.files.Find({{"method", "add_ZoomFactorChanged"}}).empty());
  EXPECT_TRUE(e.files.Find({{"method", "put_ZoomFactor"}}).empty());
}

// A zoom listener that throws is the dispatch queue's one line, after the
// runtime's event; the user's zoom holds all the same.
TEST(ChromiumRoutes, AZoomListenerThatThrowsIsOneLineAndTheZoomHolds) {
  Embedding e(Json{{"pages", {{kStart, {{{"event", "zoom"}, {"factor", 1.25}}}}}}});
  e.options.NavigationAllowed = OwnHost;
  e.options.ZoomChanged = [](double) { throw std::runtime_error("listener broke"); };
  const LoggedWarnings warnings;
  ASSERT_TRUE(e.Embed());
  e.Open();
  Pump();
  EXPECT_EQ(warnings.Lines(), std::vector<std::string>{"Warning: a dispatched closure threw an exception"});
  EXPECT_EQ(e.Browser().Zoom(), 1.25);
  EXPECT_FALSE(e.Browser().Failure());
}

// A new browser after a browser-process exit starts at the user's zoom.
TEST(ChromiumRoutes, ANewBrowserKeepsTheUsersZoom) {
  Embedding e(Json{{"pages",
                    {{kStart,
                      {{{"event", "zoom"}, {"factor", 1.75}, {"times", 1}},
                       {{"event", "processFailed"}, {"kind", 0}, {"times", 1}}}}}}});
  e.options.NavigationAllowed = OwnHost;
  e.options.ZoomChanged = [](double) {};
  ASSERT_TRUE(e.Embed());
  e.Open();
  PumpFor(300);
  ASSERT_EQ(e.files.Find({{"type", "entry"}}).size(), 2u);
  const auto puts = e.files.Find({{"method", "put_ZoomFactor"}});
  ASSERT_FALSE(puts.empty());
  EXPECT_EQ(puts.back()["value"].get<double>(), 1.75);
  EXPECT_EQ(e.files.Find({{"type", "outcome"}, {"event", "DocumentCreated"}}).back()["zoom"].get<double>(), 1.75);
}

// What an embedder keeps for the next start is read from the embedding when
// it is kept: the page the browser shows, and the zoom as the event left it,
// even when the listener's closure has not run (here: never can).
TEST(ChromiumRoutes, ThePageAndTheZoomAreReadWhenAsked) {
  Embedding e(Json{
      {"pages",
       {{kStart, {{{"event", "zoom"}, {"factor", 1.25}}, {{"event", "link"}, {"uri", "https://app.test/next"}}}}}}});
  e.options.NavigationAllowed = OwnHost;
  e.options.Zoom = 1.5;
  bool told = false;
  e.options.ZoomChanged = [&told](double) { told = true; };
  e.run_later_works = false;
  EXPECT_EQ(e.Browser().Url(), "") << "nothing asked for yet";
  EXPECT_EQ(e.Browser().Zoom(), 1.5);
  ASSERT_TRUE(e.Embed());
  e.Open();
  Pump();
  EXPECT_EQ(e.Browser().Url(), "https://app.test/next");
  EXPECT_EQ(e.Browser().Zoom(), 1.25);
  EXPECT_FALSE(told);
}

// ---- visibility ----

// Hidden while minimised: the browser is told, and one that arrives while
// the window is minimised starts hidden; it is never fitted to nothing.
TEST(ChromiumVisibility, HiddenBrowserIsToldAndNeverFittedToNothing) {
  Embedding e;
  e.options.NavigationAllowed = OwnHost;
  e.Browser().SetVisible(false);
  ASSERT_TRUE(e.Embed());
  e.Open();
  ::ShowWindow(e.window, SW_MINIMIZE);
  e.Browser().Resize();
  Pump();
  e.Browser().SetVisible(true);
  Pump();
  const auto visible = e.files.Find({{"method", "put_IsVisible"}});
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0]["value"], 0) << "a browser made while hidden starts hidden";
  EXPECT_EQ(visible[1]["value"], 1);
  EXPECT_TRUE(e.files.Find({{"method", "put_Bounds"}, {"bounds", {0, 0, 0, 0}}}).empty());
}

}  // namespace

// ---- page fullscreen ----

// The page's fullscreen reaches the host's window rule at once, both ways;
// without the option the runtime keeps it to the client area.
TEST(ChromiumRoutes, PageFullScreenReachesTheHost) {
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option ? "option set" : "option not set");
    Embedding e(
        Json{{"pages",
              {{kStart, {{{"event", "fullScreen"}, {"enter", true}}, {{"event", "fullScreen"}, {"enter", false}}}}}}});
    e.options.NavigationAllowed = OwnHost;
    e.options.PageFullScreen = option;
    std::vector<bool> told;
    e.page_full_screen = [&told](bool full_screen) { told.push_back(full_screen); };
    ASSERT_TRUE(e.Embed());
    e.Open();
    EXPECT_EQ(told, (option ? std::vector<bool>{true, false} : std::vector<bool>{}));
    EXPECT_EQ(e.files.Find({{"method", "add_ContainsFullScreenElementChanged"}}).size(), option ? 1u : 0u);
  }
}

// A state that cannot be read leaves the window as it is.
TEST(ChromiumRoutes, PageFullScreenUnreadableChangesNothing) {
  Embedding e(Json{{"pages", {{kStart, {{{"event", "fullScreen"}, {"enter", true}}}}}},
                   {"faults", {{{"call", "ICoreWebView2.get_ContainsFullScreenElement"}, {"hresult", "0x80004005"}}}}});
  e.options.NavigationAllowed = OwnHost;
  e.options.PageFullScreen = true;
  std::vector<bool> told;
  e.page_full_screen = [&told](bool full_screen) { told.push_back(full_screen); };
  ASSERT_TRUE(e.Embed());
  e.Open();
  EXPECT_TRUE(told.empty());
  EXPECT_FALSE(static_cast<bool>(e.Browser().Failure()));
}

// The browser process exits while the page is fullscreen: no page is left to
// ask for it or to leave it, so the window is given back at once, while the
// dead browser is asked nothing; the new browser's page has not asked for it.
// Without the option the window was never the page's to give back.
TEST(ChromiumRoutes, PageFullScreenEndsWhenTheBrowserProcessExits) {
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option ? "option set" : "option not set");
    Embedding e(Json{{"pages",
                      {{kStart,
                        {{{"event", "fullScreen"}, {"enter", true}, {"times", 1}},
                         {{"event", "processFailed"}, {"kind", 0}, {"times", 1}}}}}}});
    e.options.NavigationAllowed = OwnHost;
    e.options.PageFullScreen = option;
    std::vector<std::pair<bool, edge::Chromium::State>> told;
    e.page_full_screen = [&e, &told](bool full_screen) { told.emplace_back(full_screen, e.Browser().CurrentState()); };
    ASSERT_TRUE(e.Embed());
    e.Open();
    PumpFor(300);
    ASSERT_EQ(e.files.Find({{"type", "entry"}}).size(), 2u) << "a new browser";
    using State = edge::Chromium::State;
    const std::vector<std::pair<bool, State>> expected = {{true, State::Ready}, {false, State::Restarting}};
    EXPECT_EQ(told, (option ? expected : std::vector<std::pair<bool, State>>()));
    EXPECT_EQ(e.files.Find({{"method", "(closed)"}}).size(), 0u) << "nothing asked of the dead browser";
    EXPECT_EQ(e.Browser().CurrentState(), State::Ready);
  }
}
