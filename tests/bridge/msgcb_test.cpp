// msgcb: what is logged, what is queued, and when the replies run.
#include <gtest/gtest.h>

#include "webview2/base/log.h"

#include <string>
#include <vector>

#include "tests/bridge/bridge_fixture.h"
#include "webview2/base/log.h"
#include "webview2/bind.h"

namespace webview2::testing {
namespace {

TEST(Msgcb, EdgeCasesOfTheBridge) {
  BridgeRecorder r;
  struct Row {
    std::string message;
    std::string reply;  // empty: no reply, and the log line below
    std::string log;
  } rows[] = {
      {R"({"id":7,"method":"any","params":[]})", resolved("7", "null"), ""},
      {"null", resolved("0", "null"), ""},
      {R"({"method":"any"})", resolved("0", "null"), ""},
      {R"({"id":-3})", resolved("-3", "null"), ""},
      {R"({"ID":8,"Method":"any","extra":1})", resolved("8", "null"), ""},
      {"", "", "invalid RPC message: syntax error at offset 0: unexpected end of text; expected a JSON value"},
      {"not json", "", "invalid RPC message: syntax error at offset 0: unexpected 'n'; expected a JSON value"},
      {"[1]", "", "invalid RPC message: the message must be a JSON object, not an array"},
      {R"({"id":1.5})", "", "invalid RPC message: \"id\" must be an integer, without fraction or exponent"},
      {R"({"id":"7"})", "", "invalid RPC message: \"id\" must be an integer, not a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    r.evals.clear();
    r.logs.clear();
    r.post(row.message);
    EXPECT_EQ(r.queue.size(), row.reply.empty() ? 0u : 1u);
    r.drain();
    EXPECT_EQ(r.evals, row.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.reply});
    EXPECT_EQ(r.logs, row.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.log});
  }
}

TEST(Msgcb, RepliesWaitForTheQueueAndRunInOrder) {
  BridgeRecorder r;
  std::vector<std::string> order;
  ASSERT_FALSE(r.bindings.Bind("step", bindFunction([&](std::string name) {
                                 order.push_back("call " + name);
                                 return name;
                               })));
  r.post(R"({"id":1,"method":"step","params":["a"]})");
  r.post(R"({"id":2,"method":"step","params":["b"]})");
  r.post(R"({"id":3,"method":"missing"})");
  // The functions ran inside the message event; no script has run yet.
  EXPECT_EQ(order, (std::vector<std::string>{"call a", "call b"}));
  EXPECT_TRUE(r.evals.empty());
  ASSERT_EQ(r.queue.size(), 3u);
  r.drain();
  EXPECT_EQ(r.evals,
            (std::vector<std::string>{resolved("1", R"("a")"), resolved("2", R"("b")"), resolved("3", "null")}));
}

TEST(Msgcb, TheReplyIsWrittenOnceAndTheErrorOnlyWhenItRuns) {
  BridgeRecorder r;
  ASSERT_FALSE(r.bindings.Bind("fail", bindFunction([] { return Error("late"); })));
  r.post(R"({"id":1,"method":"fail"})");
  ASSERT_EQ(r.queue.size(), 1u);
  // The queued closure stands alone: the registry may change before it runs.
  ASSERT_FALSE(r.bindings.Bind("fail", bindFunction([] { return Error("other"); })));
  r.drain();
  EXPECT_EQ(r.evals, std::vector<std::string>{rejected("1", R"("late")")});
}

TEST(Msgcb, WithoutALogOutletTheStandardLoggerIsUsed) {
  Bindings bindings;
  int queued = 0;
  static std::vector<log::LineKind> kinds;
  kinds.clear();
  log::SetLineObserver([](std::string_view, log::LineKind kind) noexcept { kinds.push_back(kind); });
  ::testing::internal::CaptureStderr();
  msgcb(
      "{", bindings, [&](std::function<void()>) { ++queued; }, [](std::string_view) {});
  const std::string err = ::testing::internal::GetCapturedStderr();
  log::SetLineObserver(nullptr);
  EXPECT_EQ(queued, 0);
  // Any page can send these in a loop: the line says so for the log on disk.
  EXPECT_EQ(kinds, std::vector<log::LineKind>{log::LineKind::PageCaused});
  EXPECT_NE(err.find(" invalid RPC message: syntax error at offset 1: unexpected end of text; expected a string key\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace webview2::testing
