// What one message may cost: counted by this program's own allocator, so
// that the figures are the bridge's bytes, not a clock's.
//
// A name that nothing binds, or more arguments than the bound function
// takes, is answered without a copy of any argument; and what a message
// costs grows with its size and no faster, whatever it asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/bridge/bridge_fixture.h"
#include "tests/support/counting_heap.h"
#include "tools/tarnwick-bridge/demo_functions.h"

namespace webview2::testing {
namespace {

// A call to `method` whose params are `element` `count` times, inside
// `open` and `close`.
std::string Message(const char* method, std::size_t count, const std::string& element, const std::string& open = "",
                    const std::string& close = "") {
  std::string text = std::string(R"({"id":9,"method":")") + method + R"(","params":[)" + open;
  text.reserve(text.size() + count * (element.size() + 1) + close.size() + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += element;
  }
  return text + close + "]}";
}

// The most the bridge held at once for `message`, beyond what was there, from
// the message in to its reply run; and that reply.
std::size_t PeakFor(BridgeRecorder& r, const std::string& message, std::string* reply = nullptr) {
  r.evals.clear();
  r.evals.reserve(1);
  const std::size_t before = tarnwick::testing::HeapLive();
  tarnwick::testing::ResetHeapPeak();
  r.post(message);
  r.drain();
  const std::size_t peak = tarnwick::testing::HeapPeak() - before;
  if (reply != nullptr) *reply = r.evals.empty() ? "<none>" : r.evals.front().substr(0, 80);
  return peak;
}

BridgeRecorder& Demo() {
  static BridgeRecorder* r = [] {
    auto* made = new BridgeRecorder();
    if (tarnwick::bridge_demo::bindAll(made->bindings)) std::abort();
    return made;
  }();
  return *r;
}

TEST(Bounds, AnUnboundNameOrACountThatDoesNotFitCostsNoCopyOfTheArguments) {
  BridgeRecorder& r = Demo();
  constexpr std::size_t kArguments = 200'000;
  struct Row {
    const char* name;
    std::string message;
    std::string reply;
  } rows[] = {
      {"many arguments, unbound", Message("missing", kArguments, "1"), resolved("9", "null")},
      {"one long string, unbound", Message("missing", 1, "\"" + std::string(2 * kArguments, 'x') + "\""),
       resolved("9", "null")},
      {"many arguments, two taken", Message("add", kArguments, "1"), rejected("9", R"("function arguments mismatch")")},
      {"many arrays, unbound", Message("missing", kArguments / 2, "[1]"), resolved("9", "null")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string reply;
    // The reply script and the closures around it: nothing that grows with
    // the arguments.
    EXPECT_LT(PeakFor(r, row.message, &reply), 4096u);
    EXPECT_EQ(reply, row.reply);
  }
}

// For each kind of message, twice the message costs at most about twice as
// much, and not much more than reading it into nlohmann's values would.
TEST(Bounds, WhatAMessageCostsGrowsWithItsSizeAndNoFaster) {
  BridgeRecorder& r = Demo();
  constexpr std::size_t kN = 50'000;
  struct Row {
    const char* name;
    std::string (*make)(std::size_t n);
  } rows[] = {
      {"arguments to an unbound name", [](std::size_t n) { return Message("missing", n, "1"); }},
      {"strings to a variadic tail", [](std::size_t n) { return Message("join", n, "\"ab\""); }},
      {"numbers in one array, decoded and written back",
       [](std::size_t n) { return Message("echo", n, "1", "[", "]"); }},
      {"objects in one array, decoded and written back",
       [](std::size_t n) { return Message("echo", n, R"({"k":[1]})", "[", "]"); }},
      {"one long string, decoded and written back",
       [](std::size_t n) { return Message("echo", 1, "\"" + std::string(4 * n, 'x') + "\""); }},
      {"one long raw argument", [](std::size_t n) { return Message("raw", 1, "\"" + std::string(4 * n, 'x') + "\""); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string once = row.make(kN);
    const std::string twice = row.make(2 * kN);
    const double perByteOnce = static_cast<double>(PeakFor(r, once)) / static_cast<double>(once.size());
    const double perByteTwice = static_cast<double>(PeakFor(r, twice)) / static_cast<double>(twice.size());
    EXPECT_LE(perByteTwice, perByteOnce * 1.1 + 0.05) << perByteOnce << " then " << perByteTwice;
    // What nlohmann's reader alone holds for the message, the most a bound
    // function's values can need, and room for the reply and its copies.
    tarnwick::testing::ResetHeapPeak();
    const std::size_t before = tarnwick::testing::HeapLive();
    { const nlohmann::json parsed = nlohmann::json::parse(twice); }
    const double floor =
        static_cast<double>(tarnwick::testing::HeapPeak() - before) / static_cast<double>(twice.size());
    EXPECT_LE(perByteTwice, floor + 5.0) << "the bare parse holds " << floor << " per byte";
  }
}

}  // namespace
}  // namespace webview2::testing
