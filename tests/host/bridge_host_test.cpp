// The host's end of the page bridge on a real window: a page message answered
// through Dispatch, run by Run, handed to the browser's Eval in order.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_fixture.h"

namespace webview2::testing {
namespace {

// Keeps the script text of the recorded Eval calls, in call order; "Eval " is five characters, so
// substr(5) leaves just the script.
std::vector<std::string> evals(const RecordingBrowser& browser) {
  std::vector<std::string> out;
  for (const std::string& call : browser.calls) {
    if (call.starts_with("Eval ")) out.push_back(call.substr(5));
  }
  return out;
}

// What the page bridge puts before each message: its document's token, which
// every reply carries.
const std::string kToken = "0123456789abcdef0123456789abcdef";

std::string inDocument(const std::string& script) {
  return "if(window.external?.ownsToken?.(\"" + kToken + "\")){" + script + "}";
}

TEST(BridgeHost, RepliesReachEvalInOrderWhenRunDrainsTheQueue) {
  discardQuit();
  HostUnderTest h = makeHost();
  WebView* view = h.host;
  std::vector<std::string> order;
  ASSERT_FALSE(view->Bind("add", [&](int a, int b) {
    order.push_back("add");
    return a + b;
  }));
  ASSERT_FALSE(view->Bind("fail", [&](std::string why) {
    order.push_back("fail");
    return Error(why);
  }));

  h.host->msgcb(kToken + R"({"id":1,"method":"add","params":[2,3]})");
  h.host->msgcb(kToken + R"({"id":2,"method":"fail","params":["no \"luck\""]})");
  h.host->msgcb(kToken + R"({"id":3,"method":"missing"})");
  h.host->msgcb(kToken + "not json");                          // logged, no reply
  h.host->msgcb(R"({"id":4,"method":"add","params":[2,3]})");  // no token: logged, no reply
  // The functions ran inside the message event; nothing reached the page yet.
  EXPECT_EQ(order, (std::vector<std::string>{"add", "fail"}));
  EXPECT_TRUE(evals(*h.browser).empty());

  view->Dispatch([view] { view->Terminate(); });
  view->Run();
  EXPECT_EQ(evals(*h.browser), (std::vector<std::string>{
                                   inDocument("window._rpc[1].resolve(5); window._rpc[1] = undefined"),
                                   inDocument(R"(window._rpc[2].reject("no \"luck\""); window._rpc[2] = undefined)"),
                                   inDocument("window._rpc[3].resolve(null); window._rpc[3] = undefined"),
                               }));
  ::DestroyWindow(h.host->hwnd());
}

TEST(BridgeHost, FunctionsBoundFromAnotherThreadAreCalledOnTheWindowThread) {
  discardQuit();
  HostUnderTest h = makeHost();
  const DWORD window_thread = ::GetCurrentThreadId();
  DWORD called_on = 0;
  std::thread binder([&] {
    EXPECT_FALSE(h.host->Bind("where", [&] {
      called_on = ::GetCurrentThreadId();
      return true;
    }));
    EXPECT_EQ(h.host->Bind("", [] {}).message(), "Bind: the name must not be empty");
  });
  binder.join();
  h.host->msgcb(kToken + R"({"id":9,"method":"where"})");
  h.host->Dispatch([&] { h.host->Terminate(); });
  h.host->Run();
  EXPECT_EQ(called_on, window_thread);
  EXPECT_EQ(evals(*h.browser),
            std::vector<std::string>{inDocument("window._rpc[9].resolve(true); window._rpc[9] = undefined")});
  ::DestroyWindow(h.host->hwnd());
}

}  // namespace
}  // namespace webview2::testing
