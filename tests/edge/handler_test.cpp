// The handler objects the runtime calls back: COM's identity and reference
// rules, Invoke's arguments and result, and no exception crossing into the
// runtime.

#include "webview2/edge/handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using webview2::edge::ComPtr;
using webview2::edge::MakeHandler;

std::vector<std::string> logged;
void Record(std::string_view line, webview2::log::LineKind) noexcept {
  logged.emplace_back(line);
}

TEST(Handler, QueryInterfaceAnswersItsOwnInterfaceAndIUnknownOnly) {
  auto handler = MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) noexcept { return S_OK; });
  ASSERT_TRUE(handler);

  // A successful QueryInterface hands out a new reference; the ComPtr gives it back at the end of
  // the test.
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ComPtr<ICoreWebView2NavigationStartingEventHandler> own;
  ASSERT_EQ(handler->QueryInterface(IID_ICoreWebView2NavigationStartingEventHandler,
                                    reinterpret_cast<void**>(own.ReleaseAndGetAddressOf())),
            S_OK);
  EXPECT_EQ(own.Get(), handler.Get());
  // COM compares objects by their IUnknown pointer, so this query has to lead back to the same
  // object.
  EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(handler.Get())) << "one identity";

  // Starts out non-null, so the null found afterwards must have been written by the refused query.
  void* other = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2NavigationCompletedEventHandler, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Handler, LivesExactlyAsLongAsItsLastReference) {
  // The handler's callable will own this value, which makes the weak pointer a probe for the
  // callable's destruction. It has to be moved into the capture: a copy left in this scope would
  // keep the value alive and watch would never expire.
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  ICoreWebView2ProcessFailedEventHandler* raw = nullptr;
  {
    auto handler = MakeHandler<ICoreWebView2ProcessFailedEventHandler>(
        IID_ICoreWebView2ProcessFailedEventHandler,
        [alive = std::move(alive)](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) noexcept { return S_OK; });
    // Get adds no reference, so the count is 1 until AddRef makes it 2. Leaving the block drops
    // the handler's own reference, and the Release below takes the count from 1 to 0. After that
    // raw dangles and must not be used.
    raw = handler.Get();
    EXPECT_EQ(raw->AddRef(), 2u) << "the runtime takes a reference";
  }
  EXPECT_FALSE(watch.expired()) << "the runtime's reference keeps it";
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_TRUE(watch.expired()) << "freed with the last reference, captures and all";
}

TEST(Handler, InvokePassesBothArgumentsAndReturnsTheCallablesResult) {
  // Made-up addresses serve here because the pointers are just compared, never dereferenced.
  auto* sender = reinterpret_cast<ICoreWebView2Controller*>(0x1000);
  auto* args = reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(0x2000);
  std::vector<std::pair<void*, void*>> seen;
  auto handler = MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
      [&seen](ICoreWebView2Controller* s, ICoreWebView2AcceleratorKeyPressedEventArgs* a) noexcept {
        seen.emplace_back(s, a);
        // S_FALSE rather than S_OK, so a handler that ignored the callable and answered a fixed
        // S_OK would be caught.
        return S_FALSE;
      });
  EXPECT_EQ(handler->Invoke(sender, args), S_FALSE);
  // An assertion, because indexing seen[0] below needs an element.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, sender);
  EXPECT_EQ(seen[0].second, args);

  // The completion kinds take an HRESULT first.
  HRESULT code = S_OK;
  auto completed = MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [&code](HRESULT error, ICoreWebView2Environment*) noexcept {
        // The incoming failure is data for the callable: E_ACCESSDENIED is stored while Invoke
        // still returns the callable's S_OK.
        code = error;
        return S_OK;
      });
  EXPECT_EQ(completed->Invoke(E_ACCESSDENIED, nullptr), S_OK);
  EXPECT_EQ(code, E_ACCESSDENIED);
}

// A callback that throws (a predicate of the embedder's, an allocation)
// answers the runtime with a failure and one log line; the process goes on.
TEST(Handler, AnExceptionBecomesOneLogLineAndAFailedHResult) {
  // thrower raises the exception inside the callback, and line is the complete log text expected
  // for it. The int 42 has no what(), hence the fixed wording in that case.
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string line;
  };
  const Case cases[] = {
      {"a standard exception", [] { throw std::runtime_error("predicate broke"); },
       "Warning: a browser callback failed: predicate broke"},
      {"out of memory", [] { throw std::bad_alloc(); }, "Warning: a browser callback failed: std::bad_alloc"},
      {"anything else", [] { throw 42; }, "Warning: a browser callback failed: an unknown exception"},
  };
  // The observer stays set for the whole loop and is removed after it. The checks in between are
  // EXPECTs, which do not return early, so a failed one still reaches the removal.
  webview2::log::SetLineObserver(&Record);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so comparing with a one-element vector below proves exactly one line
    // per exception.
    logged.clear();
    auto handler = MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [&c](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) -> HRESULT {
          c.thrower();
          return S_OK;
        });
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(logged, std::vector<std::string>{c.line});
  }
  webview2::log::SetLineObserver(nullptr);
}

}  // namespace
