// The simulated runtime keeps the runtime's contract, as a COM object and as
// the runtime: QueryInterface over each object's whole chain, counts that
// decide lifetimes, refusals for the wrong thread and apartment and for a
// browser that exited, injected faults (a refused registration among them),
// late deliveries, and the installed runtime's entry point.

#include <gtest/gtest.h>
#include <objbase.h>

#include <iterator>
#include <thread>

#include "sim_fixture.h"

namespace {

using namespace edge_test;

constexpr char kStart[] = "https://app.test/start";

std::uint32_t Hr(HRESULT hr) {
  return static_cast<std::uint32_t>(hr);
}

std::string TakeString(LPWSTR text) {
  std::string narrow;
  for (const wchar_t* c = text; c != nullptr && *c != 0; ++c) narrow.push_back(static_cast<char>(*c));
  CoTaskMemFree(text);
  return narrow;
}

// Every object answers IUnknown and every interface of its chain with the
// same pointer, and nothing else (E_NOINTERFACE, the out-pointer null).
TEST(SimulatedRuntime, QueryInterfaceAnswersTheWholeChainAndRefusesTheRest) {
  const GUID kUnknownId{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  struct Case {
    const char* name;
    bool controller2;  // the script's "controller2"
    const char* object;
    const IID* iid;
    bool answered;
    bool core11 = true;  // the script's "coreWebView2_11"
    bool core24 = true;  // the script's "coreWebView2_24"
  };
  const Case cases[] = {
      {"environment: IUnknown", true, "environment", &IID_IUnknown, true},
      {"environment: its own", true, "environment", &IID_ICoreWebView2Environment, true},
      {"environment: the controller's", true, "environment", &IID_ICoreWebView2Controller, false},
      {"controller: its own", true, "controller", &IID_ICoreWebView2Controller, true},
      {"controller: Controller2", true, "controller", &IID_ICoreWebView2Controller2, true},
      {"controller of an old runtime: no Controller2", false, "controller", &IID_ICoreWebView2Controller2, false},
      {"controller: Controller3, not implemented", true, "controller", &IID_ICoreWebView2Controller3, false},
      {"browser: its own", true, "core", &IID_ICoreWebView2, true},
      {"browser: ICoreWebView2_2 in the chain", true, "core", &IID_ICoreWebView2_2, true},
      {"browser: ICoreWebView2_11", true, "core", &IID_ICoreWebView2_11, true},
      {"browser of an old runtime: no ICoreWebView2_11", true, "core", &IID_ICoreWebView2_11, false, false},
      {"browser of an old runtime: ICoreWebView2_10 still", true, "core", &IID_ICoreWebView2_10, true, false},
      {"browser: ICoreWebView2_12 in the chain to _24", true, "core", &IID_ICoreWebView2_12, true},
      {"browser: ICoreWebView2_24, the notifications'", true, "core", &IID_ICoreWebView2_24, true},
      {"browser of a runtime without notifications: no ICoreWebView2_24", true, "core", &IID_ICoreWebView2_24, false,
       true, false},
      {"browser: ICoreWebView2_14 (the certificate event)", true, "core", &IID_ICoreWebView2_14, true},
      {"browser of an old runtime: no ICoreWebView2_14", true, "core", &IID_ICoreWebView2_14, false, false},
      {"browser: ICoreWebView2_25, not implemented", true, "core", &IID_ICoreWebView2_25, false},
      {"settings: Settings", true, "settings", &IID_ICoreWebView2Settings, true},
      {"settings: Settings3 in the chain", true, "settings", &IID_ICoreWebView2Settings3, true},
      {"settings: Settings6", true, "settings", &IID_ICoreWebView2Settings6, true},
      {"settings: Settings7, not implemented", true, "settings", &IID_ICoreWebView2Settings7, false},
      {"settings: an unknown id", true, "settings", &kUnknownId, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(Json{{"controller2", c.controller2}, {"coreWebView2_11", c.core11}, {"coreWebView2_24", c.core24}});
    ASSERT_TRUE(s.Open());
    ComPtr<IUnknown> object;
    const std::string what = c.object;
    if (what == "environment") object = s.environment;
    if (what == "controller") object = s.controller;
    if (what == "core") object = s.core;
    if (what == "settings") {
      ComPtr<ICoreWebView2Settings> settings;
      ASSERT_EQ(s.core->get_Settings(&settings), S_OK);
      object = settings;
    }
    ASSERT_TRUE(object);
    void* answer = reinterpret_cast<void*>(1);
    const HRESULT hr = object->QueryInterface(*c.iid, &answer);
    if (!c.answered) {
      EXPECT_EQ(Hr(hr), Hr(E_NOINTERFACE));
      EXPECT_EQ(answer, nullptr);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    ASSERT_NE(answer, nullptr);
    // COM identity: every interface of the object leads to the same IUnknown.
    ComPtr<IUnknown> got;
    *got.GetAddressOf() = static_cast<IUnknown*>(answer);  // adopts the reference QueryInterface gave
    ComPtr<IUnknown> identity_a, identity_b;
    ASSERT_EQ(got.As(&identity_a), S_OK);
    ASSERT_EQ(object.As(&identity_b), S_OK);
    EXPECT_EQ(identity_a.Get(), identity_b.Get());
  }
}

// Counts decide lifetimes: the runtime keeps one reference of its own on the
// objects of a live browser; arguments live as long as the host holds them.
TEST(SimulatedRuntime, ReferenceCountsDecideLifetimes) {
  SimSession s;
  ASSERT_TRUE(s.Open());
  ComPtr<ICoreWebView2NavigationStartingEventArgs> kept;
  s.on_navigation_starting = [&kept](ICoreWebView2NavigationStartingEventArgs* args) { kept = args; };
  s.Navigate(kStart);
  ASSERT_TRUE(kept);
  // The runtime let go of its own reference after the event: ours is the last.
  EXPECT_EQ(kept->AddRef(), 2u);
  EXPECT_EQ(kept->Release(), 1u);
  LPWSTR uri = nullptr;
  ASSERT_EQ(kept->get_Uri(&uri), S_OK) << "still alive while held";
  EXPECT_EQ(TakeString(uri), kStart);
  kept = nullptr;
  const auto released = s.Find({{"object", "ICoreWebView2NavigationStartingEventArgs"}, {"method", "Release"}});
  ASSERT_FALSE(released.empty());
  EXPECT_EQ(released.back()["refs"], 0) << "the last reference freed it";

  // A getter's reference: one more, given back by the host; the runtime's stays.
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(s.core->get_Settings(&settings), S_OK);
  EXPECT_EQ(RefsOf(settings.Get()), 2u);
  settings = nullptr;
  EXPECT_EQ(s.Find({{"object", "ICoreWebView2Settings"}, {"method", "Release"}}).back()["refs"], 1);

  // The host's handler is held while registered and let go when removed.
  EXPECT_EQ(RefsOf(s.navigation_completed.Get()), 2u);
  EventRegistrationToken token{};
  ASSERT_EQ(s.core->add_NavigationCompleted(s.navigation_completed.Get(), &token), S_OK);
  EXPECT_EQ(RefsOf(s.navigation_completed.Get()), 3u);
  ASSERT_EQ(s.core->remove_NavigationCompleted(token), S_OK);
  EXPECT_EQ(RefsOf(s.navigation_completed.Get()), 2u);
}

// Completions and events arrive from this thread's dispatching, never inside
// the call that caused them.
TEST(SimulatedRuntime, DeliversCompletionsAndEventsLaterFromThisThreadsDispatching) {
  SimSession s;
  ASSERT_EQ(s.Start(), S_OK);
  EXPECT_EQ(s.Count("EnvironmentCompleted"), 0u) << "delivered inside the entry point";
  Pump();
  ASSERT_TRUE(s.environment);
  s.window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_EQ(s.environment->CreateCoreWebView2Controller(s.window, s.controller_completed.Get()), S_OK);
  EXPECT_EQ(s.Count("ControllerCompleted"), 0u) << "delivered inside CreateCoreWebView2Controller";
  Pump();
  ASSERT_TRUE(s.controller);
  ASSERT_EQ(s.controller->get_CoreWebView2(&s.core), S_OK);
  EventRegistrationToken token{};
  ASSERT_EQ(s.core->add_NavigationStarting(s.navigation_starting.Get(), &token), S_OK);
  ASSERT_EQ(s.core->Navigate(L"https://app.test/"), S_OK);
  EXPECT_EQ(s.Count("NavigationStarting"), 0u) << "delivered inside Navigate";
  Pump();
  EXPECT_EQ(s.Count("NavigationStarting"), 1u);
  for (const Delivery& d : s.deliveries) {
    EXPECT_TRUE(d.inside_dispatch) << d.event;
    EXPECT_EQ(d.thread, GetCurrentThreadId()) << d.event;
  }
}

// The runtime serves a single-threaded apartment only: a thread in the
// multi-threaded one, or without COM, gets RPC_E_CHANGED_MODE and nothing.
TEST(SimulatedRuntime, RefusesToStartOutsideASingleThreadedApartment) {
  for (bool multithreaded : {true, false}) {
    SCOPED_TRACE(multithreaded ? "multi-threaded apartment" : "no COM");
    SimSession s;
    HRESULT result = S_OK;
    std::thread([&] {
      if (multithreaded) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      result = SimEntry()(nullptr, L"C:\\profile", nullptr, s.env_completed.Get());
      Pump();
      if (multithreaded) CoUninitialize();
    }).join();
    Pump();
    EXPECT_EQ(Hr(result), Hr(RPC_E_CHANGED_MODE));
    EXPECT_TRUE(s.deliveries.empty());
    EXPECT_EQ(s.Find({{"type", "error"}, {"text", "not a single-threaded apartment"}}).size(), 1u);
  }
}

// The objects refuse every thread but their own and do nothing; their counts
// are answered anywhere.
TEST(SimulatedRuntime, RefusesCallsFromAnotherThread) {
  SimSession s;
  ASSERT_TRUE(s.Open());
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
  };
  const std::vector<Case> cases = {
      {"Navigate", [&] { return s.core->Navigate(L"https://x.test/"); }},
      {"get_Settings",
       [&] {
         ComPtr<ICoreWebView2Settings> settings;
         return s.core->get_Settings(&settings);
       }},
      {"put_Bounds",
       [&] {
         return s.controller->put_Bounds(RECT{0, 0, 10, 10});
       }},
      {"QueryInterface",
       [&] {
         ComPtr<ICoreWebView2Controller2> controller2;
         return s.controller.As(&controller2);
       }},
      {"CreateCoreWebView2Controller",
       [&] { return s.environment->CreateCoreWebView2Controller(s.window, s.controller_completed.Get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t done_before = s.Find({{"method", c.name}}).size();
    HRESULT result = S_OK;
    DWORD last_error = 0;
    std::thread([&] {
      result = c.call();
      last_error = GetLastError();
    }).join();
    EXPECT_EQ(Hr(result), Hr(RPC_E_WRONG_THREAD));
    EXPECT_EQ(last_error, 183u);
    EXPECT_EQ(s.Find({{"method", "(wrong thread)"}, {"name", c.name}}).size(), 1u);
    EXPECT_EQ(s.Find({{"method", c.name}}).size(), done_before) << "nothing done";
  }
  Pump();
  EXPECT_EQ(s.Count("NavigationStarting"), 0u);
  EXPECT_EQ(s.Count("ControllerCompleted"), 1u) << "only the session's own";
  ULONG counted = 0;
  std::thread([&] {
    s.core->AddRef();
    counted = s.core->Release();
  }).join();
  EXPECT_EQ(counted, 2u) << "the runtime's reference and ours";
}

// After the browser process exited, its objects refuse everything but their
// counts with HRESULT_FROM_WIN32(ERROR_INVALID_STATE), and it has let go of
// the host's handlers; the exit itself still reaches them first.
TEST(SimulatedRuntime, ObjectsOfAnExitedBrowserAreClosed) {
  SimSession s(Json{{"pages", {{kStart, {{{"event", "processFailed"}, {"kind", 0}}}}}}});
  ASSERT_TRUE(s.Open());
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  s.on_process_failed = [&kind](ICoreWebView2ProcessFailedEventArgs* args) {
    EXPECT_EQ(args->get_ProcessFailedKind(&kind), S_OK);
  };
  s.Navigate(kStart);
  ASSERT_EQ(s.Count("ProcessFailed"), 1u);
  EXPECT_EQ(kind, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  ComPtr<ICoreWebView2Settings> settings;
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
  };
  const std::vector<Case> cases = {
      {"Navigate", [&] { return s.core->Navigate(L"https://app.test/"); }},
      {"get_Settings", [&] { return s.core->get_Settings(&settings); }},
      {"put_Bounds",
       [&] {
         return s.controller->put_Bounds(RECT{0, 0, 10, 10});
       }},
      {"MoveFocus", [&] { return s.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }},
      {"CreateCoreWebView2Controller",
       [&] { return s.environment->CreateCoreWebView2Controller(s.window, s.controller_completed.Get()); }},
      {"remove_NavigationStarting", [&] { return s.core->remove_NavigationStarting(EventRegistrationToken{1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hr(c.call()), 0x8007139Fu);
    EXPECT_EQ(s.Find({{"method", "(closed)"}, {"name", c.name}}).size(), 1u);
  }
  EXPECT_FALSE(settings);
  EXPECT_EQ(BrowserWindow(s.window), nullptr) << "the browser area went";
  // Only the test's own references are left on its handlers.
  Pump();
  for (IUnknown* handler : std::initializer_list<IUnknown*>{s.navigation_starting.Get(), s.process_failed.Get(),
                                                            s.message_received.Get()}) {
    EXPECT_EQ(RefsOf(handler), 1u);
  }
  EXPECT_EQ(RefsOf(s.core.Get()), 2u) << "counts still answered";
}

// A fault named "Interface.method" replaces the result, leaves its
// last-error, writes or withholds the out-value, after `skip`, `times` times.
TEST(SimulatedRuntime, InjectedFaultsHitTheNamedMethodOnly) {
  struct Case {
    const char* name;
    Json fault;
    std::vector<std::uint32_t> results;  // of three get_Source calls
    std::vector<bool> written;
    DWORD last_error;  // after the first call
  };
  const Case cases[] = {
      {"every call fails, the string still written",
       {{"call", "ICoreWebView2.get_Source"}, {"hresult", "0x80004005"}, {"lastError", 5}},
       {0x80004005, 0x80004005, 0x80004005},
       {true, true, true},
       5},
      {"once, after one, nothing written",
       {{"call", "ICoreWebView2.get_Source"}, {"hresult", "0x8007000e"}, {"skip", 1}, {"times", 1}, {"write", false}},
       {0, 0x8007000e, 0},
       {true, false, true},
       183},
      {"another interface's method of the same name: untouched",
       {{"call", "ICoreWebView2WebMessageReceivedEventArgs.get_Source"}, {"hresult", "0x80004005"}},
       {0, 0, 0},
       {true, true, true},
       183},
      {"a success with no result written",
       {{"call", "ICoreWebView2.get_Source"}, {"write", false}},
       {0, 0, 0},
       {false, false, false},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(Json{{"faults", {c.fault}}});
    ASSERT_TRUE(s.Open());
    std::vector<std::uint32_t> results;
    std::vector<bool> written;
    DWORD first_last_error = 0;
    for (int i = 0; i < 3; ++i) {
      LPWSTR source = nullptr;
      results.push_back(Hr(s.core->get_Source(&source)));
      if (i == 0) first_last_error = GetLastError();
      written.push_back(source != nullptr);
      CoTaskMemFree(source);
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(first_last_error, c.last_error);
  }
}

// A registration the script refuses is the runtime's refusal: the handler is
// not kept (no reference, no event) and no token is written; the one taken
// before it still hears its events.
TEST(SimulatedRuntime, ARefusedRegistrationKeepsNothing) {
  SimSession s(Json{
      {"faults",
       {{{"call", "ICoreWebView2.add_NavigationCompleted"}, {"hresult", "0x80070005"}, {"skip", 1}, {"times", 1}}}}});
  ASSERT_TRUE(s.Open());
  const ULONG held = RefsOf(s.navigation_completed.Get());
  EventRegistrationToken token{-1};
  EXPECT_EQ(Hr(s.core->add_NavigationCompleted(s.navigation_completed.Get(), &token)), 0x80070005u);
  EXPECT_EQ(token.value, -1) << "no token for a refusal";
  EXPECT_EQ(RefsOf(s.navigation_completed.Get()), held) << "no reference kept";
  s.Navigate(kStart);
  EXPECT_EQ(s.Count("NavigationCompleted"), 1u) << "heard once, through the registration taken";
}

// The real interface's methods that the simulator does not implement answer
// E_NOTIMPL and show in the trace with their name.
TEST(SimulatedRuntime, UnimplementedMethodsAnswerNotImplemented) {
  SimSession s;
  ASSERT_TRUE(s.Open());
  struct Case {
    const char* object;
    const char* name;
    std::function<HRESULT()> call;
  };
  const std::vector<Case> cases = {
      {"ICoreWebView2", "Stop", [&] { return s.core->Stop(); }},
      {"ICoreWebView2", "GoBack", [&] { return s.core->GoBack(); }},
      {"ICoreWebView2Controller", "SetBoundsAndZoomFactor",
       [&] {
         return s.controller->SetBoundsAndZoomFactor(RECT{0, 0, 10, 10}, 2.0);
       }},
      {"ICoreWebView2Environment", "remove_NewBrowserVersionAvailable",
       [&] { return s.environment->remove_NewBrowserVersionAvailable(EventRegistrationToken{1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hr(c.call()), Hr(E_NOTIMPL));
    EXPECT_EQ(s.Find({{"object", c.object}, {"method", "(not implemented)"}, {"name", c.name}}).size(), 1u);
  }
}

// Each setting answers the runtime's default until the host puts it (all on
// but password autosave), and a put changes its own setting and no other.
TEST(SimulatedRuntime, SettingsKeepEachValueApartFromTheRuntimesDefaults) {
  using Getter = HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings6::*)(BOOL*);
  using Putter = HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings6::*)(BOOL);
  struct Setting {
    const char* name;
    Getter get;
    Putter put;
    BOOL initial;
  };
  const Setting settings[] = {
      {"IsScriptEnabled", &ICoreWebView2Settings::get_IsScriptEnabled, &ICoreWebView2Settings::put_IsScriptEnabled,
       TRUE},
      {"IsWebMessageEnabled", &ICoreWebView2Settings::get_IsWebMessageEnabled,
       &ICoreWebView2Settings::put_IsWebMessageEnabled, TRUE},
      {"AreDefaultScriptDialogsEnabled", &ICoreWebView2Settings::get_AreDefaultScriptDialogsEnabled,
       &ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled, TRUE},
      {"IsStatusBarEnabled", &ICoreWebView2Settings::get_IsStatusBarEnabled,
       &ICoreWebView2Settings::put_IsStatusBarEnabled, TRUE},
      {"AreDevToolsEnabled", &ICoreWebView2Settings::get_AreDevToolsEnabled,
       &ICoreWebView2Settings::put_AreDevToolsEnabled, TRUE},
      {"AreDefaultContextMenusEnabled", &ICoreWebView2Settings::get_AreDefaultContextMenusEnabled,
       &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, TRUE},
      {"AreHostObjectsAllowed", &ICoreWebView2Settings::get_AreHostObjectsAllowed,
       &ICoreWebView2Settings::put_AreHostObjectsAllowed, TRUE},
      {"IsZoomControlEnabled", &ICoreWebView2Settings::get_IsZoomControlEnabled,
       &ICoreWebView2Settings::put_IsZoomControlEnabled, TRUE},
      {"IsBuiltInErrorPageEnabled", &ICoreWebView2Settings::get_IsBuiltInErrorPageEnabled,
       &ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled, TRUE},
      {"AreBrowserAcceleratorKeysEnabled", &ICoreWebView2Settings3::get_AreBrowserAcceleratorKeysEnabled,
       &ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled, TRUE},
      {"IsPasswordAutosaveEnabled", &ICoreWebView2Settings4::get_IsPasswordAutosaveEnabled,
       &ICoreWebView2Settings4::put_IsPasswordAutosaveEnabled, FALSE},
      {"IsGeneralAutofillEnabled", &ICoreWebView2Settings4::get_IsGeneralAutofillEnabled,
       &ICoreWebView2Settings4::put_IsGeneralAutofillEnabled, TRUE},
      {"IsPinchZoomEnabled", &ICoreWebView2Settings5::get_IsPinchZoomEnabled,
       &ICoreWebView2Settings5::put_IsPinchZoomEnabled, TRUE},
      {"IsSwipeNavigationEnabled", &ICoreWebView2Settings6::get_IsSwipeNavigationEnabled,
       &ICoreWebView2Settings6::put_IsSwipeNavigationEnabled, TRUE},
  };
  SimSession s;
  ASSERT_TRUE(s.Open());
  ComPtr<ICoreWebView2Settings> first;
  ASSERT_EQ(s.core->get_Settings(&first), S_OK);
  ComPtr<ICoreWebView2Settings6> all;
  ASSERT_EQ(first->QueryInterface(IID_ICoreWebView2Settings6, reinterpret_cast<void**>(all.GetAddressOf())), S_OK);
  auto value_of = [&](const Setting& setting) {
    BOOL value = 7;
    EXPECT_EQ(((*all.Get()).*setting.get)(&value), S_OK) << setting.name;
    return value;
  };
  for (const Setting& setting : settings) EXPECT_EQ(value_of(setting), setting.initial) << setting.name;
  // Put one at a time, each to the opposite of its default: those put so far
  // read back what was put, the rest still their defaults.
  const std::size_t count = std::size(settings);
  for (std::size_t put = 0; put < count; ++put) {
    SCOPED_TRACE(settings[put].name);
    ASSERT_EQ(((*all.Get()).*settings[put].put)(!settings[put].initial), S_OK);
    for (std::size_t i = 0; i < count; ++i) {
      const BOOL expected = i <= put ? !settings[i].initial : settings[i].initial;
      EXPECT_EQ(value_of(settings[i]), expected) << settings[i].name;
    }
  }
}

// Healthy calls leave a stray last-error; the HRESULT alone tells success.
// The background colour takes alpha 0 or 255 only.
TEST(SimulatedRuntime, BackgroundColourTakesOpaqueOrTransparentOnly) {
  struct Case {
    BYTE alpha;
    HRESULT result;
  };
  const Case cases[] = {{0xFF, S_OK}, {0x00, S_OK}, {0x80, E_INVALIDARG}, {0x01, E_INVALIDARG}};
  SimSession s;
  ASSERT_TRUE(s.Open());
  ComPtr<ICoreWebView2Controller2> controller2;
  ASSERT_EQ(s.controller.As(&controller2), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alpha));
    SetLastError(0);
    EXPECT_EQ(Hr(controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{c.alpha, 9, 8, 6})), Hr(c.result));
    EXPECT_EQ(GetLastError(), 183u);
    COREWEBVIEW2_COLOR now{};
    ASSERT_EQ(controller2->get_DefaultBackgroundColor(&now), S_OK);
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(now.A, c.alpha);
    }
  }
}

// Controllers with options (ICoreWebView2Environment10): the options are
// the environment's own objects, read when the controller is asked for; a
// runtime older than Environment10, or than ControllerOptions3, refuses the
// interface.
TEST(SimulatedRuntime, ControllerOptionsAreTheRuntimesOwnAndReadWhenAsked) {
  {
    SimSession s;
    ASSERT_EQ(s.Start(), S_OK);
    Pump();
    ASSERT_TRUE(s.environment);
    ComPtr<ICoreWebView2Environment10> environment10;
    ASSERT_EQ(s.environment->QueryInterface(IID_ICoreWebView2Environment10,
                                            reinterpret_cast<void**>(environment10.GetAddressOf())),
              S_OK);
    ComPtr<ICoreWebView2ControllerOptions> options;
    ASSERT_EQ(environment10->CreateCoreWebView2ControllerOptions(&options), S_OK);
    ComPtr<ICoreWebView2ControllerOptions3> options3;
    ASSERT_EQ(
        options->QueryInterface(IID_ICoreWebView2ControllerOptions3, reinterpret_cast<void**>(options3.GetAddressOf())),
        S_OK);
    COREWEBVIEW2_COLOR color{};
    ASSERT_EQ(options3->get_DefaultBackgroundColor(&color), S_OK);
    EXPECT_EQ(color.R, 0xFF) << "white until the host puts one";
    EXPECT_EQ(Hr(options3->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0x80, 9, 8, 6})), Hr(E_INVALIDARG));
    ASSERT_EQ(options3->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0xFF, 9, 8, 6}), S_OK);

    HWND window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Options of another runtime's making (or none) are refused, nothing asked.
    SimSession other;
    ASSERT_EQ(other.Start(), S_OK);
    Pump();
    ComPtr<ICoreWebView2Environment10> other10;
    ASSERT_EQ(other.environment->QueryInterface(IID_ICoreWebView2Environment10,
                                                reinterpret_cast<void**>(other10.GetAddressOf())),
              S_OK);
    ComPtr<ICoreWebView2ControllerOptions> foreign;
    ASSERT_EQ(other10->CreateCoreWebView2ControllerOptions(&foreign), S_OK);
    EXPECT_EQ(
        Hr(environment10->CreateCoreWebView2ControllerWithOptions(window, foreign.Get(), s.controller_completed.Get())),
        Hr(E_INVALIDARG));
    EXPECT_EQ(Hr(environment10->CreateCoreWebView2ControllerWithOptions(window, nullptr, s.controller_completed.Get())),
              Hr(E_INVALIDARG));
    Pump();
    EXPECT_FALSE(s.controller) << "no controller for a refused request";

    ASSERT_EQ(
        environment10->CreateCoreWebView2ControllerWithOptions(window, options.Get(), s.controller_completed.Get()),
        S_OK);
    // Read at the request: a later put changes nothing of that controller.
    ASSERT_EQ(options3->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0xFF, 1, 2, 3}), S_OK);
    Pump();
    ASSERT_TRUE(s.controller);
    ComPtr<ICoreWebView2Controller2> controller2;
    ASSERT_EQ(s.controller.As(&controller2), S_OK);
    ASSERT_EQ(controller2->get_DefaultBackgroundColor(&color), S_OK);
    EXPECT_EQ((std::vector<int>{color.A, color.R, color.G, color.B}), (std::vector<int>{0xFF, 9, 8, 6}));
    DestroyWindow(window);
  }
  struct Age {
    const char* name;
    Json script;
    bool environment10;
    bool options3;
  };
  const Age ages[] = {
      {"the newest", Json::object(), true, true},
      {"older than Environment10", {{"environment10", false}}, false, false},
      {"older than ControllerOptions3", {{"controllerOptions3", false}}, true, false},
  };
  for (const Age& age : ages) {
    SCOPED_TRACE(age.name);
    SimSession s(age.script);
    ASSERT_EQ(s.Start(), S_OK);
    Pump();
    ASSERT_TRUE(s.environment);
    ComPtr<ICoreWebView2Environment10> environment10;
    const HRESULT asked = s.environment->QueryInterface(IID_ICoreWebView2Environment10,
                                                        reinterpret_cast<void**>(environment10.GetAddressOf()));
    EXPECT_EQ(Hr(asked), Hr(age.environment10 ? S_OK : E_NOINTERFACE));
    ComPtr<ICoreWebView2Environment9> environment9;
    EXPECT_EQ(s.environment->QueryInterface(IID_ICoreWebView2Environment9,
                                            reinterpret_cast<void**>(environment9.GetAddressOf())),
              S_OK)
        << "the interfaces before it stay";
    if (!environment10) continue;
    ComPtr<ICoreWebView2ControllerOptions> options;
    ASSERT_EQ(environment10->CreateCoreWebView2ControllerOptions(&options), S_OK);
    ComPtr<ICoreWebView2ControllerOptions3> options3;
    EXPECT_EQ(Hr(options->QueryInterface(IID_ICoreWebView2ControllerOptions3,
                                         reinterpret_cast<void**>(options3.GetAddressOf()))),
              Hr(age.options3 ? S_OK : E_NOINTERFACE));
  }
}

// Microsoft's loader calls the installed runtime's entry point with two
// words, the data folder, the options and a handler of its own.
TEST(SimulatedRuntime, TheInstalledRuntimesEntryPointStartsASession) {
  SimSession s;
  InstalledEntryPoint entry = SimInstalledEntry();
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry(1, 1, L"C:\\profile\\Tarnwick", nullptr, s.env_completed.Get()), S_OK);
  EXPECT_EQ(SimCanUnloadNow(), S_FALSE) << "a session is running";
  Pump();
  ASSERT_TRUE(s.environment);
  const auto entries = s.Find({{"type", "entry"}, {"export", "CreateWebViewEnvironmentWithOptionsInternal"}});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["userDataFolder"], "C:\\profile\\Tarnwick");
  EXPECT_EQ(entries[0]["loaderWords"], Json::array({1, 1}));
  EXPECT_EQ(entries[0]["browserFolder"], nullptr);
}

// Strings are the host's to free with CoTaskMemFree; every one is seen going.
TEST(SimulatedRuntime, StringsHandedOutAreTaskMemoryTheHostFrees) {
  SimSession s(Json{{"pages", {{kStart, {{{"event", "message"}, {"message", "hello"}}}}}}});
  ASSERT_TRUE(s.Open());
  std::string text;
  s.on_message = [&text](ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR message = nullptr;
    EXPECT_EQ(args->TryGetWebMessageAsString(&message), S_OK);
    text = TakeString(message);
  };
  const long before = SimLiveStrings();
  s.Navigate(kStart);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(SimLiveStrings(), before);
  EXPECT_EQ(s.Find({{"type", "free"}, {"string", "hello"}}).size(), 1u);
}

}  // namespace

namespace {

// The context menu event's collection is as strict as the runtime's: indices
// past the end are refused and leave the out-pointer null, and what the host
// removes is gone from the menu the outcome reports.
TEST(SimulatedRuntime, ContextMenuItemsAreACollectionTheHostCanCut) {
  SimSession s(Json{{"pages", {{kStart, {{{"event", "contextMenu"}, {"items", {"back", "copy", "print"}}}}}}}});
  ASSERT_TRUE(s.Open());
  ComPtr<ICoreWebView2_11> core11;
  ASSERT_EQ(s.core->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(core11.GetAddressOf())), S_OK);
  std::vector<std::string> seen;
  HRESULT past_end_get = S_OK;
  HRESULT past_end_remove = S_OK;
  bool past_end_null = false;
  UINT32 count_after = 0;
  auto handler =
      Handler<ICoreWebView2ContextMenuRequestedEventHandler, IID_ICoreWebView2ContextMenuRequestedEventHandler,
              ICoreWebView2*,
              ICoreWebView2ContextMenuRequestedEventArgs*>::Make([&](ICoreWebView2*,
                                                                     ICoreWebView2ContextMenuRequestedEventArgs* args) {
        ComPtr<ICoreWebView2ContextMenuItemCollection> items;
        EXPECT_EQ(args->get_MenuItems(&items), S_OK);
        UINT32 count = 0;
        EXPECT_EQ(items->get_Count(&count), S_OK);
        for (UINT32 i = 0; i < count; ++i) {
          ComPtr<ICoreWebView2ContextMenuItem> item;
          EXPECT_EQ(items->GetValueAtIndex(i, &item), S_OK);
          LPWSTR name = nullptr;
          EXPECT_EQ(item->get_Name(&name), S_OK);
          seen.push_back(TakeString(name));
        }
        auto* stale = reinterpret_cast<ICoreWebView2ContextMenuItem*>(&count);
        past_end_get = items->GetValueAtIndex(count, &stale);
        past_end_null = stale == nullptr;
        past_end_remove = items->RemoveValueAtIndex(count);
        EXPECT_EQ(items->RemoveValueAtIndex(2), S_OK);
        EXPECT_EQ(items->RemoveValueAtIndex(0), S_OK);
        EXPECT_EQ(items->get_Count(&count_after), S_OK);
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(core11->add_ContextMenuRequested(handler.Get(), &token), S_OK);
  s.Navigate(kStart);
  EXPECT_EQ(seen, (std::vector<std::string>{"back", "copy", "print"}));
  EXPECT_EQ(Hr(past_end_get), Hr(E_INVALIDARG));
  EXPECT_TRUE(past_end_null);
  EXPECT_EQ(Hr(past_end_remove), Hr(E_INVALIDARG));
  EXPECT_EQ(count_after, 1u);
  const auto outcome = s.Find({{"type", "outcome"}, {"event", "ContextMenuRequested"}});
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(outcome[0]["items"], Json({"copy"}));
  EXPECT_EQ(outcome[0]["shown"], true) << "the runtime's menus are on by default";
  EXPECT_EQ(core11->remove_ContextMenuRequested(token), S_OK);
}

// The runtime's order for a notification's reports: nothing before Handled,
// no click before it was shown, and nothing once its page's renderer is gone;
// a notification nobody handled goes to the runtime's own UI.
TEST(SimulatedRuntime, NotificationReportsKeepTheRuntimesOrder) {
  constexpr HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  SimSession s(Json{{"pages",
                     {{kStart,
                       {{{"event", "notification"}, {"title", "one"}},
                        {{"event", "notification"}, {"title", "two"}},
                        {{"event", "processFailed"}, {"kind", 1}, {"times", 1}}}}}}});
  ASSERT_TRUE(s.Open());
  ComPtr<ICoreWebView2_24> core24;
  ASSERT_EQ(s.core->QueryInterface(IID_ICoreWebView2_24, reinterpret_cast<void**>(core24.GetAddressOf())), S_OK);
  std::vector<HRESULT> results;
  std::vector<ComPtr<ICoreWebView2Notification>> kept;
  std::vector<std::string> origins;
  int received = 0;
  auto handler =
      Handler<ICoreWebView2NotificationReceivedEventHandler, IID_ICoreWebView2NotificationReceivedEventHandler,
              ICoreWebView2*,
              ICoreWebView2NotificationReceivedEventArgs*>::Make([&](ICoreWebView2*,
                                                                     ICoreWebView2NotificationReceivedEventArgs* args) {
        ComPtr<ICoreWebView2Notification> notification;
        EXPECT_EQ(args->get_Notification(&notification), S_OK);
        LPWSTR origin = nullptr;
        EXPECT_EQ(args->get_SenderOrigin(&origin), S_OK);
        origins.push_back(TakeString(origin));
        if (++received == 2) return S_OK;                 // the second is left to the runtime
        results.push_back(notification->ReportShown());   // before Handled
        results.push_back(notification->ReportClosed());  // before Handled
        EXPECT_EQ(args->put_Handled(TRUE), S_OK);
        results.push_back(notification->ReportClicked());  // before shown
        results.push_back(notification->ReportShown());
        results.push_back(notification->ReportClicked());
        kept.push_back(notification);
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(core24->add_NotificationReceived(handler.Get(), &token), S_OK);
  s.Navigate(kStart);
  EXPECT_EQ(results, (std::vector<HRESULT>{kInvalidState, kInvalidState, kInvalidState, S_OK, S_OK}));
  EXPECT_EQ(origins, (std::vector<std::string>{"https://app.test", "https://app.test"}));
  const auto outcomes = s.Find({{"type", "outcome"}, {"event", "NotificationReceived"}});
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0]["defaultUI"], false);
  EXPECT_EQ(outcomes[1]["defaultUI"], true);
  ASSERT_EQ(kept.size(), 1u);
  // The renderer has exited since: the page that made it is gone.
  EXPECT_EQ(kept[0]->ReportClosed(), kInvalidState);
  EXPECT_EQ(s.Find({{"method", "ReportClosed"}, {"dead", true}}).size(), 1u);
  EXPECT_EQ(core24->remove_NotificationReceived(token), S_OK);
}

}  // namespace
