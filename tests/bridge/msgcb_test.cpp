// msgcb: what is logged, what is queued, and when the replies run.
#include <gtest/gtest.h>

#include "webview2/base/log.h"

#include <string>
#include <vector>

#include "tests/bridge/bridge_fixture.h"
#include "webview2/base/log.h"
#include "webview2/bind.h"
#include "webview2/bridge/msgcb.h"

namespace webview2::testing {
namespace {

// Drives msgcb with page messages and checks its three outlets: closures queued, scripts evaluated
// and lines logged. In the table, a message that decodes queues one closure and logs nothing,
// while one that does not decode logs one line and queues nothing. Bound functions run while the
// message is being handled, but their reply scripts are evaluated only when the queue is drained.
// The last test calls msgcb directly to omit the log outlet; the others go through BridgeRecorder.
TEST(Msgcb, EdgeCasesOfTheBridge) {
  BridgeRecorder r;
  struct Row {
    // This test binds no function, so a method name without a binding, or no method at all, still
    // resolves with null.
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
    // Drops what the previous row recorded. The queue is not cleared here, so the size check below
    // also relies on drain having emptied it.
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
  // Has no binding, yet its reply takes its place in the queue behind the two calls.
  r.post(R"({"id":3,"method":"missing"})");
  // The functions ran inside the message event; no script has run yet.
  EXPECT_EQ(order, (std::vector<std::string>{"call a", "call b"}));
  EXPECT_TRUE(r.evals.empty());
  ASSERT_EQ(r.queue.size(), 3u);
  r.drain();
  EXPECT_EQ(r.evals,
            (std::vector<std::string>{resolved("1", R"("a")"), resolved("2", R"("b")"), resolved("3", "null")}));
}

// Binding the name again between post and drain must not change the pending reply, which keeps the
// result of the function bound when the message arrived.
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

// A message of `size` bytes: `head`, a string argument that fills it, `tail`.
std::string messageOfSize(std::size_t size, const std::string& head, const std::string& tail = "]}") {
  const std::size_t fill = size - head.size() - tail.size() - 2;
  return head + "\"" + std::string(fill, 'x') + "\"" + tail;
}

// The bridge reads at most 16 MiB of one message: a longer one is refused
// with one line, and its call rejected under the id found in that much.
TEST(Msgcb, AMessageLongerThan16MiBIsRefusedAndItsCallRejected) {
  BridgeRecorder r;
  const std::string tooLong = R"("the message is longer than 16 MiB")";
  const std::string line = "invalid RPC message: the message is longer than 16 MiB";
  struct Row {
    const char* name;
    std::string message;
    std::string reply;  // empty: none
    std::string log;
  } rows[] = {
      {"16 MiB exactly is read", messageOfSize(kMaxMessageBytes, R"({"id":3,"method":"any","params":[)"),
       resolved("3", "null"), ""},
      {"a byte more is refused", messageOfSize(kMaxMessageBytes + 1, R"({"id":4,"method":"any","params":[)"),
       rejected("4", tooLong), line},
      {"the last id before the limit", messageOfSize(kMaxMessageBytes * 2, R"({"id":4,"ID":5,"params":[)"),
       rejected("5", tooLong), line},
      {"no id: the call of id 0", messageOfSize(kMaxMessageBytes + 1, R"({"method":"any","params":[)"),
       rejected("0", tooLong), line},
      {"an id that is not an integer: no call to reject",
       messageOfSize(kMaxMessageBytes + 1, R"({"id":"4","params":[)"), "", line},
      {"not an object: no call to reject", messageOfSize(kMaxMessageBytes + 1, R"([{"id":4},)"), "", line},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    r.evals.clear();
    r.logs.clear();
    r.post(row.message);
    r.drain();
    EXPECT_EQ(r.evals, row.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.reply});
    EXPECT_EQ(r.logs, row.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.log});
  }
}

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// What the page bridge posts: the token is taken off, the call answered as
// msgcb answers it, and every reply settles only where the token is held.
TEST(PageMessage, RepliesSettleOnlyInTheDocumentOfTheToken) {
  BridgeRecorder r;
  ASSERT_FALSE(r.bindings.Bind("twice", bindFunction([](int v) { return 2 * v; })));
  const std::string token(kToken);
  struct Row {
    std::string message;
    std::string reply;
  } rows[] = {
      {R"({"id":1,"method":"twice","params":[21]})", resolved("1", "42")},
      {R"({"id":2,"method":"twice","params":[]})", rejected("2", R"("function arguments mismatch")")},
      {R"({"id":3,"method":"missing","params":[1]})", resolved("3", "null")},
      {messageOfSize(kMaxMessageBytes + 1, R"({"id":4,"params":[)"),
       rejected("4", R"("the message is longer than 16 MiB")")},
  };
  for (const Row& row : rows) {
    r.evals.clear();
    r.postFromPage(token + row.message);
    r.drain();
    EXPECT_EQ(r.evals, std::vector<std::string>{inDocument(kToken, row.reply)}) << row.message.substr(0, 60);
  }
}

TEST(PageMessage, AMessageWithoutAPageTokenGetsNoReply) {
  BridgeRecorder r;
  const std::string call = R"({"id":1,"method":"any"})";
  const std::string rows[] = {
      call,
      "",
      "0123456789abcdef",                         // too short
      "0123456789ABCDEF0123456789ABCDEF" + call,  // not lower case
      "0123456789abcdef0123456789abcdeg" + call,  // not hexadecimal
      std::string("0123456789abcdef\0"
                  "123456789abcdef",
                  32) +
          call,
  };
  for (const std::string& posted : rows) {
    SCOPED_TRACE(posted);
    r.logs.clear();
    r.postFromPage(posted);
    EXPECT_TRUE(r.queue.empty());
    EXPECT_EQ(r.logs, std::vector<std::string>{"invalid RPC message: it does not begin with the page bridge's token"});
  }
}

// The token tells documents apart; the log has no use for it, and the offset
// of a syntax error counts from the call message.
TEST(PageMessage, TheTokenIsNeverLogged) {
  BridgeRecorder r;
  const std::string token(kToken);
  for (const std::string& call : {std::string("{\"id\":"), std::string(R"({"id":"0123456789abcdef"})"),
                                  messageOfSize(kMaxMessageBytes + 1, R"({"id":1,"params":[)")}) {
    r.postFromPage(token + call);
  }
  ASSERT_EQ(r.logs.size(), 3u);
  EXPECT_EQ(r.logs[0], "invalid RPC message: syntax error at offset 6: unexpected end of text; expected a JSON value");
  for (const std::string& line : r.logs) EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos) << line;
}

}  // namespace
}  // namespace webview2::testing
