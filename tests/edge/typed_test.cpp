// The typed operations against the simulated runtime, each in three runs:
// plain (the simulator leaves a stray last-error value after every call);
// the slot returning a failing HRESULT with last-error 0 (failure, with the
// zero value); the slot succeeding but leaving last-error 5 (success).

#include "webview2/edge/typed.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "sim_fixture.h"
#include "webview2/w32/w32.h"

namespace {

using namespace edge_test;

// Used both as the key under the script's "pages" and as the address passed to Navigate; the two
// must be equal for a page's events to be raised, so tests use this constant for both.
constexpr char kStart[] = "https://app.test/start";

// What one operation left behind. ran tells an operation that succeeded from a hook that was never
// called, since both leave err empty. value stays "" for setters, which is why their cases expect
// "" on success and on failure alike.
struct Outcome {
  bool ran = false;
  webview2::Error err;
  std::string value;
};

// For operations that return a value. Callers spell out T because it cannot be deduced through
// std::function from a lambda. show also runs when the result is a failure, so it must cope with
// the zero value, a null pointer included.
template <typename T>
void Take(Outcome& out, const edge::Result<T>& result, std::function<std::string(const T&)> show) {
  out.ran = true;
  out.err = result.err;
  out.value = show(result.value);
}

// For operations that return only an error; value is left untouched.
void Take(Outcome& out, const webview2::Error& err) {
  out.ran = true;
  out.err = err;
}

// Prints the fields as they are, without folding truth values to 0 or 1, so a 7 or a -1 from the
// runtime stays visible in the comparison.
std::string ShowStatus(const edge::COREWEBVIEW2_PHYSICAL_KEY_STATUS& s) {
  std::ostringstream text;
  text << s.RepeatCount << "," << s.ScanCode << "," << s.IsExtendedKey << "," << s.IsMenuKeyDown
       << "," << s.WasKeyDown << "," << s.IsKeyReleased;
  return text.str();
}

// The kind, key and count are non-zero so that a correct read differs from the zero value shown on
// failure. wasKeyDown is 7 rather than 1 to show that the number passes through unchanged: the
// status reads "3,30,1,0,7,0".
const Json kKeyEvent = {{"event", "key"},     {"kind", 2},       {"virtualKey", 65},
                        {"repeatCount", 3},   {"scanCode", 30},  {"isExtendedKey", 1},
                        {"isMenuKeyDown", 0}, {"wasKeyDown", 7}, {"isKeyReleased", 0}};

// One row per typed operation. The test body builds the script from fault_call and page_events,
// lets arm run or hook the operation, then compares the outcome with value or zero and the trace
// with call.
struct TypedCase {
  const char* name;
  const char* fault_call;  // the simulator's "Interface.method" for the slot
  // Left as an empty array when arm calls the operation directly or hooks NavigationStarting,
  // which needs nothing from the page itself.
  Json page_events;        // raised once the start page has loaded
  // Runs the operation: at once, or from a hook while its event is delivered.
  std::function<void(SimSession&, Outcome&)> arm;
  std::string value;  // shown value on success
  std::string zero;   // shown value on failure
  // Merged into the search for trace lines, so each field given here must match. Naming the object
  // matters where two interfaces share a method name, as get_Uri and put_Handled do.
  Json call;          // fields of the trace line the call must leave on success
};

// A local static is built on first use and never changed afterwards, so the references handed out
// stay valid and a Param can carry a plain index into the list.
const std::vector<TypedCase>& Cases() {
  static const std::vector<TypedCase> cases = {
      {"GetSettings",
       "ICoreWebView2.get_Settings",
       Json::array(),
       [](SimSession& s, Outcome& out) {
         // The address differs from run to run, so only null or not null is compared.
         Take<edge::ICoreWebViewSettings*>(out, s.core->GetSettings(),
                                           [](auto* p) { return p ? "settings" : "null"; });
       },
       "settings",
       "null",
       {{"method", "get_Settings"}, {"slot", 3}}},
      {"PutAreDevToolsEnabled",
       "ICoreWebView2Settings.put_AreDevToolsEnabled",
       Json::array(),
       [](SimSession& s, Outcome& out) {
         // The fault names the settings object's put, not get_Settings, so this getter runs
         // unfaulted in all three modes and only the put is judged.
         auto settings = s.core->GetSettings();
         Take(out, settings.value->PutAreDevToolsEnabled(false));
       },
       "",
       "",
       {{"object", "ICoreWebView2Settings"}, {"method", "put_AreDevToolsEnabled"}, {"value", 0}}},
      {"PutAreDefaultContextMenusEnabled",
       "ICoreWebView2Settings.put_AreDefaultContextMenusEnabled",
       Json::array(),
       [](SimSession& s, Outcome& out) {
         auto settings = s.core->GetSettings();
         // Passes true where the row before passes false, so the two rows together expect both a 1
         // and a 0 in the trace.
         Take(out, settings.value->PutAreDefaultContextMenusEnabled(true));
       },
       "",
       "",
       {{"object", "ICoreWebView2Settings"},
        {"method", "put_AreDefaultContextMenusEnabled"},
        {"value", 1}}},
      {"AddAcceleratorKeyPressed",
       "ICoreWebView2Controller.add_AcceleratorKeyPressed",
       Json::array(),
       [](SimSession& s, Outcome& out) {
         edge::EventRegistrationToken token{};
         Take(out, s.controller->AddAcceleratorKeyPressed(s.acceleratorKeyPressed.get(), &token));
       },
       "",
       "",
       {{"method", "add_AcceleratorKeyPressed"}, {"slot", 19}, {"handler", true}}},
      {"NotifyParentWindowPositionChanged",
       "ICoreWebView2Controller.NotifyParentWindowPositionChanged",
       Json::array(),
       [](SimSession& s, Outcome& out) {
         Take(out, s.controller->NotifyParentWindowPositionChanged());
       },
       "",
       "",
       {{"method", "NotifyParentWindowPositionChanged"}, {"slot", 23}}},
      {"MoveFocus",
       "ICoreWebView2Controller.MoveFocus",
       Json::array(),
       [](SimSession& s, Outcome& out) { Take(out, s.controller->MoveFocus(0)); },
       "",
       "",
       {{"method", "MoveFocus"}, {"slot", 12}, {"reason", 0}}},
      {"NavigationStarting GetURI",
       "ICoreWebView2NavigationStartingEventArgs.get_Uri",
       Json::array(),
       [](SimSession& s, Outcome& out) {
         // arm only stores the hook here. GetURI runs later, inside Navigate, because the
         // arguments object comes with the event; out.ran shows that the hook was reached.
         s.recorder.onNavigationStarting = [&out](auto* args) {
           Take<std::string>(out, args->GetURI(), [](const std::string& v) { return v; });
         };
       },
       kStart,
       "",
       {{"object", "ICoreWebView2NavigationStartingEventArgs"}, {"method", "get_Uri"}}},
      {"PutCancel",
       "ICoreWebView2NavigationStartingEventArgs.put_Cancel",
       Json::array(),
       [](SimSession& s, Outcome& out) {
         s.recorder.onNavigationStarting = [&out](auto* args) { Take(out, args->PutCancel(true)); };
       },
       "",
       "",
       {{"method", "put_Cancel"}, {"slot", 8}, {"value", 1}}},
      {"NewWindowRequested GetURI",
       "ICoreWebView2NewWindowRequestedEventArgs.get_Uri",
       {{{"event", "windowOpen"}, {"uri", "https://popup.test/"}}},
       [](SimSession& s, Outcome& out) {
         // The expected address is the popup's, not the start page's, so a read from the wrong
         // event's arguments would show.
         s.recorder.onNewWindow = [&out](auto* args) {
           Take<std::string>(out, args->GetURI(), [](const std::string& v) { return v; });
         };
       },
       "https://popup.test/",
       "",
       {{"object", "ICoreWebView2NewWindowRequestedEventArgs"}, {"method", "get_Uri"}}},
      {"NewWindow PutHandled",
       "ICoreWebView2NewWindowRequestedEventArgs.put_Handled",
       {{{"event", "windowOpen"}, {"uri", "https://popup.test/"}}},
       [](SimSession& s, Outcome& out) {
         s.recorder.onNewWindow = [&out](auto* args) { Take(out, args->PutHandled(true)); };
       },
       "",
       "",
       {{"method", "put_Handled"}, {"slot", 6}, {"value", 1}}},
      {"GetRequest",
       "ICoreWebView2WebResourceRequestedEventArgs.get_Request",
       {{{"event", "resource"}, {"uri", "https://app.test/app.js"}}},
       [](SimSession& s, Outcome& out) {
         s.recorder.onResource = [&out](auto* args) {
           // Besides being non-null, the request has to be usable: its address is read through its
           // own function table. The null test comes first because this lambda also runs on the
           // failed result.
           Take<edge::ICoreWebView2WebResourceRequest*>(out, args->GetRequest(), [](auto* request) {
             if (request == nullptr) return std::string("null");
             return edge::typed::GetString(request->vtbl->GetUri, edge::Self(request)).value;
           });
         };
       },
       "https://app.test/app.js",
       "null",
       {{"method", "get_Request"}, {"slot", 3}}},
      {"GetKeyEventKind",
       "ICoreWebView2AcceleratorKeyPressedEventArgs.get_KeyEventKind",
       {kKeyEvent},
       [](SimSession& s, Outcome& out) {
         s.recorder.onKey = [&out](auto* args) {
           Take<edge::COREWEBVIEW2_KEY_EVENT_KIND>(out, args->GetKeyEventKind(),
                                                   [](auto kind) { return std::to_string(kind); });
         };
       },
       "2",
       "0",
       {{"method", "get_KeyEventKind"}, {"slot", 3}}},
      {"GetVirtualKey",
       "ICoreWebView2AcceleratorKeyPressedEventArgs.get_VirtualKey",
       {kKeyEvent},
       [](SimSession& s, Outcome& out) {
         s.recorder.onKey = [&out](auto* args) {
           Take<std::uintptr_t>(out, args->GetVirtualKey(),
                                [](auto key) { return std::to_string(key); });
         };
       },
       "65",
       "0",
       {{"method", "get_VirtualKey"}, {"slot", 4}}},
      {"GetPhysicalKeyStatus",
       "ICoreWebView2AcceleratorKeyPressedEventArgs.get_PhysicalKeyStatus",
       {kKeyEvent},
       [](SimSession& s, Outcome& out) {
         s.recorder.onKey = [&out](auto* args) {
           // On failure all six fields must read 0, so a partly filled structure would be caught
           // by "0,0,0,0,0,0".
           Take<edge::COREWEBVIEW2_PHYSICAL_KEY_STATUS>(out, args->GetPhysicalKeyStatus(),
                                                        ShowStatus);
         };
       },
       "3,30,1,0,7,0",
       "0,0,0,0,0,0",
       {{"method", "get_PhysicalKeyStatus"}, {"slot", 6}}},
      {"Key PutHandled",
       "ICoreWebView2AcceleratorKeyPressedEventArgs.put_Handled",
       {kKeyEvent},
       [](SimSession& s, Outcome& out) {
         // Passes false, so a 0 has to reach the slot; the new-window row covers true for the
         // method of the same name.
         s.recorder.onKey = [&out](auto* args) { Take(out, args->PutHandled(false)); };
       },
       "",
       "",
       {{"method", "put_Handled"}, {"slot", 8}, {"value", 0}}},
  };
  return cases;
}

// The order is relied on: ParamName uses the numeric value as an index into its table of mode
// names, so a new mode needs an entry there at the same position.
enum class Mode { Plain, FailingHResult, SuccessWithLastError };

// Holds an index instead of the case itself, which keeps the parameter small to copy. It must stay
// below Cases().size(), as it is used without a bounds check.
struct Param {
  std::size_t index;
  Mode mode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Param's namespace.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Param& param, std::ostream* out) {
  *out << Cases()[param.index].name << " mode " << static_cast<int>(param.mode);
}

class TypedOperation : public testing::TestWithParam<Param> {};

TEST_P(TypedOperation, JudgesByHResultNotByLastError) {
  const TypedCase& c = Cases()[GetParam().index];
  const Mode mode = GetParam().mode;
  Json script = {{"pages", {{kStart, c.page_events}}}};
  // The fixture registers one accelerator handler itself; the fault is meant for the case's call.
  const int skip = std::string(c.name) == "AddAcceleratorKeyPressed" ? 1 : 0;
  // The two faults are mirror images: a failing HRESULT with last-error 0, and a successful one
  // with last-error 5. Code that consulted GetLastError would get both wrong.
  if (mode == Mode::FailingHResult) {
    // With times 1 and skip 0 the first matching call is hit; with skip 1 the first passes and the
    // second is hit. No "write" is given, and for get_Source that default still writes the result,
    // so a failing getter may have to discard a real value.
    script["faults"] = {{{"call", c.fault_call},
                         {"hresult", "0x80004005"},
                         {"lastError", 0},
                         {"skip", skip},
                         {"times", 1}}};
  } else if (mode == Mode::SuccessWithLastError) {
    script["faults"] = {{{"call", c.fault_call},
                         {"hresult", "0x0"},
                         {"lastError", 5},
                         {"skip", skip},
                         {"times", 1}}};
  }
  SimSession s(script);
  ASSERT_TRUE(s.Open());
  Outcome out;
  // Must come before Navigate: direct operations run right here, while hooks have to be in place
  // before the events arrive.
  c.arm(s, out);
  s.Navigate(kStart);
  ASSERT_TRUE(out.ran);
  // The fault must actually have hit the operation's slot.
  Json faulted = {{"type", "call"}};
  // For PutCancel the search becomes type "call", method "put_Cancel", slot 8, value 1, so a call
  // through the wrong slot or with the wrong value finds no line.
  faulted.update(c.call);
  if (mode != Mode::Plain) {
    std::vector<Json> hits;
    for (const Json& line : s.Find(faulted)) {
      // Other calls may match the same fields, so only lines that carry a fault are counted.
      // Exactly one is expected because the fault fires once; zero would mean that the mode tested
      // nothing.
      if (line.contains("fault")) hits.push_back(line);
    }
    EXPECT_EQ(hits.size(), 1u) << c.name;
  }
  if (mode == Mode::FailingHResult) {
    ASSERT_TRUE(out.err);
    EXPECT_EQ(out.err.code(), 0x80004005u);
    // The text is the code in hex without a 0x prefix, a colon, and the system's description of
    // that code.
    EXPECT_EQ(out.err.message(), "80004005: " + webview2::w32::ErrorText(0x80004005));
    EXPECT_EQ(out.value, c.zero);
  } else {
    EXPECT_FALSE(out.err) << out.err.message();
    EXPECT_EQ(out.value, c.value);
    // Checked on success only; a correct value is not enough, the trace must also show the
    // expected call.
    EXPECT_FALSE(s.Find(faulted).empty()) << "no trace line with " << c.call.dump();
  }
}

// The full product of cases and modes: 15 cases in three modes give 45 tests, grouped by case.
std::vector<Param> AllParams() {
  std::vector<Param> params;
  for (std::size_t i = 0; i < Cases().size(); ++i) {
    for (Mode mode : {Mode::Plain, Mode::FailingHResult, Mode::SuccessWithLastError})
      params.push_back({i, mode});
  }
  return params;
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so case names must still differ after the replacement. "NavigationStarting GetURI" in
// the first mode becomes "NavigationStarting_GetURI_Plain".
std::string ParamName(const testing::TestParamInfo<Param>& info) {
  static const char* const kModes[] = {"Plain", "FailingHResult", "SuccessWithLastError"};
  std::string name = Cases()[info.param.index].name;
  for (char& ch : name) {
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name + "_" + kModes[static_cast<int>(info.param.mode)];
}

INSTANTIATE_TEST_SUITE_P(EachOperation, TypedOperation, testing::ValuesIn(AllParams()), ParamName);

// An interface getter never hands out null with no error: a success that
// wrote nothing is E_POINTER; an object handed out beside a failure is
// released, since the caller never sees it.
TEST(InterfaceGetters, NeverNullWithoutAnErrorAndNothingLeaksBesideAFailure) {
  // hresult and write go into the fault, code and releases are what must come out. A result of 0x0
  // with write false has to turn into 0x80004003, which is E_POINTER, with nothing to release.
  struct Case {
    const char* name;
    const char* hresult;
    bool write;
    std::uint32_t code;
    int releases;  // Release calls on the settings object after the getter
  };
  const Case cases[] = {
      {"success without an object", "0x0", false, 0x80004003, 0},
      {"failure with an object", "0x80004005", true, 0x80004005, 1},
      {"failure without an object", "0x80004005", false, 0x80004005, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(Json{{"faults",
                       {{{"call", "ICoreWebView2.get_Settings"},
                         {"hresult", c.hresult},
                         {"write", c.write},
                         {"times", 1}}}}});
    ASSERT_TRUE(s.Open());
    auto settings = s.core->GetSettings();
    ASSERT_TRUE(settings.err);
    EXPECT_EQ(settings.err.code(), c.code);
    EXPECT_EQ(settings.value, nullptr);
    // Counted while the session is still open, so releases made during its teardown cannot be
    // mistaken for the getter's own.
    EXPECT_EQ(s.Find({{"object", "ICoreWebView2Settings"}, {"method", "Release"}}).size(),
              static_cast<std::size_t>(c.releases));
  }
  // The same rule for the request of a resource event.
  SimSession s(
      Json{{"faults",
            {{{"call", "ICoreWebView2WebResourceRequestedEventArgs.get_Request"},
              {"hresult", "0x0"},
              {"write", false},
              {"times", 1}}}},
           {"pages", {{kStart, {{{"event", "resource"}, {"uri", "https://app.test/a.js"}}}}}}});
  ASSERT_TRUE(s.Open());
  edge::Result<edge::ICoreWebView2WebResourceRequest*> request;
  s.recorder.onResource = [&request](auto* args) { request = args->GetRequest(); };
  s.Navigate(kStart);
  // request is declared after s and so is destroyed before it; clearing the hook drops the
  // reference to it first.
  s.recorder.onResource = nullptr;
  EXPECT_EQ(request.err.code(), 0x80004003u);
  EXPECT_EQ(request.value, nullptr);
}

// Each field read from its own place: patterns where only one truth value is set.
TEST(PhysicalKeyStatus, EveryFieldComesFromItsOwnPlace) {
  // fields overrides or extends a basic key event; whatever is left out is expected to read 0. In
  // the first row 0x1E is shown as 30, and the last row expects -1 to come through unchanged
  // rather than as 1.
  struct Case {
    Json fields;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {{{"repeatCount", 9}, {"scanCode", 0x1E}}, "9,30,0,0,0,0"},
      {{{"repeatCount", 1}, {"isExtendedKey", 1}}, "1,0,1,0,0,0"},
      {{{"repeatCount", 1}, {"isMenuKeyDown", 1}}, "1,0,0,1,0,0"},
      {{{"repeatCount", 1}, {"wasKeyDown", 1}}, "1,0,0,0,1,0"},
      {{{"repeatCount", 1}, {"isKeyReleased", -1}}, "1,0,0,0,0,-1"},
  };
  // All the patterns go into one page, so a single navigation delivers five key events in this
  // order and shown[i] belongs to cases[i].
  Json events = Json::array();
  for (const Case& c : cases) {
    Json event = {{"event", "key"}, {"virtualKey", 65}};
    event.update(c.fields);
    events.push_back(event);
  }
  SimSession s(Json{{"pages", {{kStart, events}}}});
  ASSERT_TRUE(s.Open());
  std::vector<std::string> shown;
  s.recorder.onKey = [&shown](auto* args) {
    auto status = args->GetPhysicalKeyStatus();
    EXPECT_FALSE(status.err);
    shown.push_back(ShowStatus(status.value));
  };
  s.Navigate(kStart);
  // Stops the test here on a missing event, since the loop below indexes shown by the number of
  // cases.
  ASSERT_EQ(shown.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(shown[i], cases[i].shown) << i;
}

// A string that the runtime hands out is released after conversion, also when it is empty.
TEST(RuntimeStrings, EmptyUriIsReturnedAsEmptyTextAndStillReleased) {
  SimSession s(Json{{"pages", {{kStart, {{{"event", "windowOpen"}, {"uri", ""}}}}}}});
  ASSERT_TRUE(s.Open());
  // Checked first because the counts and "free" lines below say nothing if releases are not being
  // observed.
  ASSERT_TRUE(SimStringWatchActive()) << "the simulator cannot observe CoTaskMemFree here";
  std::vector<edge::Result<std::string>> uris;
  std::vector<long> live_after;
  s.recorder.onNavigationStarting = [&](auto* args) {
    uris.push_back(args->GetURI());
    // Taken inside the hook, straight after the getter, so the string must already be gone by then
    // and a later cleanup cannot hide a leak.
    live_after.push_back(SimLiveStrings());
  };
  s.recorder.onNewWindow = [&](auto* args) {
    uris.push_back(args->GetURI());
    live_after.push_back(SimLiveStrings());
  };
  long live_before = SimLiveStrings();
  s.Navigate(kStart);
  // Two results in a fixed order: the start page's address from NavigationStarting, then the empty
  // one from the popup raised once that page has loaded.
  ASSERT_EQ(uris.size(), 2u);
  EXPECT_EQ(uris[0].value, kStart);
  EXPECT_EQ(uris[1].value, "");
  EXPECT_FALSE(uris[1].err);
  EXPECT_EQ(live_after, (std::vector<long>{live_before, live_before}));
  // Exactly one release: none would be a leak, two a double free. The empty string counts as an
  // allocation like any other.
  EXPECT_EQ(s.Find({{"type", "free"}, {"string", ""}}).size(), 1u);
  EXPECT_EQ(s.Find({{"type", "free"}, {"string", kStart}}).size(), 1u);
}

// Whatever string the runtime wrote is released, whether the call succeeded
// (a stray last-error changes nothing) or failed (then nothing is converted).
TEST(RuntimeStrings, AStringTheRuntimeWroteIsAlwaysReleased) {
  struct Case {
    const char* name;
    const char* hresult;
    int last_error;
    bool fails;
  };
  const Case cases[] = {
      {"success with last-error 5", "0x0", 5, false},
      {"failure with last-error 0 that still wrote the string", "0x80004005", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<edge::Result<std::string>> uris;
    long live_before = -1, live_after = -1;
    // "write" is set explicitly so that the failing row really does hand out a string beside the
    // error.
    SimSession s(Json{{"faults",
                       {{{"call", "ICoreWebView2NavigationStartingEventArgs.get_Uri"},
                         {"hresult", c.hresult},
                         {"lastError", c.last_error},
                         {"write", true},
                         {"times", 1}}}}});
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(SimStringWatchActive()) << "the simulator cannot observe CoTaskMemFree here";
    s.recorder.onNavigationStarting = [&](auto* args) {
      // The two counts bracket the single GetURI call, so strings allocated elsewhere during the
      // navigation do not disturb the comparison.
      live_before = SimLiveStrings();
      uris.push_back(args->GetURI());
      live_after = SimLiveStrings();
    };
    s.Navigate(kStart);
    s.recorder.onNavigationStarting = nullptr;
    // Also guards the comparison of counts: had the hook not run, both would still be -1 and would
    // compare equal.
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_EQ(static_cast<bool>(uris[0].err), c.fails);
    EXPECT_EQ(uris[0].value, c.fails ? "" : kStart);
    EXPECT_EQ(live_after, live_before);
    // The release is looked up by the string's text, so the failing row proves that the
    // unconverted string itself was freed.
    EXPECT_EQ(s.Find({{"type", "free"}, {"string", kStart}}).size(), 1u);
  }
}

// Every truth value reaches its slot as exactly 1 or 0, both ways.
TEST(TruthValues, SettersPassOneForTrueAndZeroForFalse) {
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag ? "true" : "false");
    // Compared with the raw number in the trace, so another non-zero value for true, such as -1,
    // would not pass.
    const int word = flag ? 1 : 0;
    {
      // PutCancel gets a session of its own because a cancelled navigation loads no page, and the
      // page events used below are raised only once the start page has loaded.
      SimSession s;
      ASSERT_TRUE(s.Open());
      s.recorder.onNavigationStarting = [flag](auto* args) { args->PutCancel(flag); };
      s.Navigate(kStart);
      s.recorder.onNavigationStarting = nullptr;
      EXPECT_EQ(s.Find({{"method", "put_Cancel"}, {"value", word}}).size(), 1u);
    }
    SimSession s(
        Json{{"pages",
              {{kStart, {{{"event", "windowOpen"}, {"uri", "https://popup.test/"}}, kKeyEvent}}}}});
    ASSERT_TRUE(s.Open());
    auto settings = s.core->GetSettings();
    ASSERT_FALSE(settings.err);
    settings.value->PutAreDevToolsEnabled(flag);
    settings.value->PutAreDefaultContextMenusEnabled(flag);
    s.recorder.onNewWindow = [flag](auto* args) { args->PutHandled(flag); };
    s.recorder.onKey = [flag](auto* args) { args->PutHandled(flag); };
    s.Navigate(kStart);
    s.recorder.onNewWindow = nullptr;
    s.recorder.onKey = nullptr;
    // These two method names belong to the settings alone and need no object in the search;
    // put_Handled exists on two interfaces, so the searches after this loop name the object.
    for (const char* method : {"put_AreDevToolsEnabled", "put_AreDefaultContextMenusEnabled"}) {
      EXPECT_EQ(s.Find({{"method", method}, {"value", word}}).size(), 1u) << method;
    }
    EXPECT_EQ(s.Find({{"object", "ICoreWebView2NewWindowRequestedEventArgs"},
                      {"method", "put_Handled"},
                      {"value", word}})
                  .size(),
              1u);
    EXPECT_EQ(s.Find({{"object", "ICoreWebView2AcceleratorKeyPressedEventArgs"},
                      {"method", "put_Handled"},
                      {"value", word}})
                  .size(),
              1u);
  }
}

}  // namespace
