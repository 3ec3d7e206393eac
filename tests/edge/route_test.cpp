// A route's registrations against an event source of the test's own: a
// handler that cannot be made or is refused is the route's refusal (logged
// for a route the browser can do without, kept for one that confines), a
// handler whose work throws is refused and logged and the next event runs;
// and the one way the embedder's code is called and falls back.

#include "webview2/edge/route.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// While set, every allocation that may fail without throwing fails: memory
// running short just as a handler object is made.
bool nothrow_allocations_fail = false;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (nothrow_allocations_fail) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

namespace {

using webview2::edge::Chromium;
using webview2::edge::ComPtr;
using webview2::edge::Route;
using webview2::edge::RouteSite;

std::vector<std::string> logged;
void Record(std::string_view line, webview2::log::LineKind) noexcept {
  logged.emplace_back(line);
}

class LogWatch {
 public:
  LogWatch() {
    logged.clear();
    webview2::log::SetLineObserver(&Record);
  }
  ~LogWatch() { webview2::log::SetLineObserver(nullptr); }
};

// One event to register with, as a runtime object has: it keeps the handler
// it takes, or refuses with `refusal`.
class Source final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE add_Event(ICoreWebView2NavigationStartingEventHandler* handler,
                                      EventRegistrationToken* token) {
    ++asked;
    if (FAILED(refusal)) return refusal;
    held = handler;
    token->value = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_Event(EventRegistrationToken token) {
    if (token.value == 7) held = nullptr;
    return S_OK;
  }

  HRESULT refusal = S_OK;
  int asked = 0;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> held;

 private:
  ULONG refs_ = 1;
};

struct Fixture {
  Fixture() { *source.ReleaseAndGetAddressOf() = new Source(); }
  // Registers on_event (and the refusal after a failure) with the source.
  template <typename OnEvent>
  void On(Route& route, OnEvent on_event) {
    route.On(site, source, &Source::add_Event, &Source::remove_Event, IID_ICoreWebView2NavigationStartingEventHandler,
             "Event", on_event, [this](ICoreWebView2NavigationStartingEventArgs*) { ++refused; });
  }

  Chromium chromium{webview2::HostOptions{}, webview2::edge::HostLink{}};
  ComPtr<ICoreWebView2> webview;
  ComPtr<ICoreWebView2Controller> controller;
  RouteSite site{chromium, webview, controller, std::make_shared<Chromium*>(&chromium)};
  ComPtr<Source> source;
  int refused = 0;
};

HRESULT Proceed(Chromium&, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
  return S_OK;
}

// A handler that cannot be made, or one the runtime refuses, is the route's
// refusal, naming the event: one line for a route the browser can do
// without, no line (the browser's failure says it) for one that confines.
TEST(Route, AHandlerNotMadeOrRefusedIsTheRoutesRefusal) {
  struct Case {
    const char* name;
    Route::Need need;
    bool memory_short;
    std::string refusal;
    bool logged;
  };
  const std::string denied = "the browser refused a handler for Event: 80070005: ";
  const Case cases[] = {
      {"memory short, optional", Route::Need::Optional, true, "no handler for Event could be made", true},
      {"memory short, confines", Route::Need::Confines, true, "no handler for Event could be made", false},
      {"refused, optional", Route::Need::Optional, false, denied, true},
      {"refused, confines", Route::Need::Confines, false, denied, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.source->refusal = c.memory_short ? S_OK : E_ACCESSDENIED;
    const LogWatch watch;
    Route route(c.need);
    nothrow_allocations_fail = c.memory_short;
    f.On(route, &Proceed);
    nothrow_allocations_fail = false;
    EXPECT_EQ(f.source->asked, c.memory_short ? 0 : 1) << "nothing is offered when nothing was made";
    EXPECT_FALSE(f.source->held);
    ASSERT_TRUE(route.Refusal());
    EXPECT_EQ(route.Refusal().message().rfind(c.refusal, 0), 0u) << route.Refusal().message();
    EXPECT_EQ(route.Refusal().code(), c.memory_short ? 0u : static_cast<std::uint32_t>(E_ACCESSDENIED));
    EXPECT_EQ(route.Confines(), c.need == Route::Need::Confines);
    if (c.logged) {
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0], "Warning: " + route.Refusal().message());
    } else {
      EXPECT_TRUE(logged.empty());
    }
  }
  // Taken: no refusal, and the handler goes when the route does.
  Fixture f;
  {
    Route route(Route::Need::Confines);
    f.On(route, &Proceed);
    EXPECT_FALSE(route.Refusal());
    EXPECT_TRUE(f.source->held);
  }
  EXPECT_FALSE(f.source->held);
}

// Work that throws is refused as after a failure (a navigation cancelled, a
// window not opened), the handler object logs it and tells the runtime, and
// the next event is handled as usual: nothing ends the process.
TEST(Route, AHandlerThatThrowsIsRefusedLoggedAndTheNextEventRuns) {
  Fixture f;
  Route route;
  int ran = 0;
  f.On(route, [&ran](Chromium&, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) -> HRESULT {
    if (++ran == 1) throw std::runtime_error("the rule broke");
    return S_OK;
  });
  ASSERT_TRUE(f.source->held);
  const LogWatch watch;
  EXPECT_EQ(f.source->held->Invoke(nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(f.refused, 1);
  EXPECT_EQ(logged, std::vector<std::string>{"Warning: a browser callback failed: the rule broke"});
  EXPECT_EQ(f.source->held->Invoke(nullptr, nullptr), S_OK);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(f.refused, 1);
  EXPECT_EQ(logged.size(), 1u);
}

// The embedder's code answers, or throws and its fallback answers, with one
// line that says so.
TEST(Route, CallEmbedderGivesTheAnswerOrTheFallbackWithOneLine) {
  struct Case {
    const char* name;
    std::function<bool()> call;
    bool answer;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"answers", [] { return true; }, true, {}},
      {"a standard exception",
       []() -> bool { throw std::runtime_error("broken"); },
       false,
       {"Warning: the rule failed and refused: broken"}},
      {"anything else", []() -> bool { throw 42; }, false, {"Warning: the rule failed and refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogWatch watch;
    EXPECT_EQ(webview2::edge::CallEmbedder("the rule", c.call, false), c.answer);
    EXPECT_EQ(logged, c.lines);
  }
}

}  // namespace
