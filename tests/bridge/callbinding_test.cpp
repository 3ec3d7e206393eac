// Calling bound functions: argument counts, decoding into parameter types,
// judging results, and the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/bridge/bridge_fixture.h"
#include "webview2/bind.h"

namespace webview2::testing {
namespace {

// Splices method and params into the message unescaped, so method must be plain text that needs no
// JSON escape and params must be the whole array text, brackets included. The id is fixed at 1,
// which is why the tables built on this helper expect replies for "1".
std::string call(BridgeRecorder& r, std::string_view method, std::string_view params) {
  return r.answer(R"({"id":1,"method":")" + std::string(method) + R"(","params":)" + std::string(params) + "}");
}

TEST(CallBinding, ArgumentCountsWithAndWithoutAVariadicTail) {
  BridgeRecorder r;
  // Counts entries into the bodies of "two" and "tail"; "only" leaves it alone. It shows whether a
  // mismatched call was stopped before the function ran, which the reply text cannot show.
  int calls = 0;
  ASSERT_FALSE(r.bindings.Bind("two", bindFunction([&](int, int) { ++calls; })));
  ASSERT_FALSE(r.bindings.Bind("tail", bindFunction([&](int first, Variadic<int> rest) {
                                 ++calls;
                                 int sum = first;
                                 for (int v : rest) sum += v;
                                 return sum;
                               })));
  ASSERT_FALSE(r.bindings.Bind("only", bindFunction([&](Variadic<std::string> all) { return all.size(); })));
  // Too few and too many arguments share one text. With a Variadic tail only the fixed parameters
  // set a minimum: "tail" refuses [] but takes [1], and "only", which has no fixed parameter,
  // accepts [].
  const std::string mismatch = rejected("1", R"("function arguments mismatch")");
  struct Row {
    std::string_view method, params;
    std::string reply;
  } rows[] = {
      {"two", "[]", mismatch},
      {"two", "[1]", mismatch},
      {"two", "[1,2]", resolved("1", "null")},
      {"two", "[1,2,3]", mismatch},
      {"tail", "[]", mismatch},
      {"tail", "[1]", resolved("1", "1")},
      {"tail", "[1,2]", resolved("1", "3")},
      {"tail", "[1,2,3,4,5]", resolved("1", "15")},
      {"only", "[]", resolved("1", "0")},
      {"only", R"(["a","b"])", resolved("1", "2")},
  };
  for (const Row& row : rows) EXPECT_EQ(call(r, row.method, row.params), row.reply) << row.method << row.params;
  // The four mismatch rows must add nothing here. A count above 4 would mean that a function ran
  // although its call was rejected.
  EXPECT_EQ(calls, 4);  // two once, tail three times
  // A message without params is a call with none.
  EXPECT_EQ(r.answer(R"({"id":1,"method":"two"})"), mismatch);
}

// A user type in an unnamed namespace. from_json and to_json must stay in the same namespace as
// Point, because nlohmann::json finds them by argument-dependent lookup.
struct Point {
  int x = 0;
  int y = 0;
};
// at() throws when a key is absent, and that exception's text is what the page gets: {"x":1} is
// rejected with "key 'y' not found". Keys that are not asked for, such as "z", are ignored.
void from_json(const nlohmann::json& j, Point& p) {
  j.at("x").get_to(p.x);
  j.at("y").get_to(p.y);
}
void to_json(nlohmann::json& j, const Point& p) {
  j = {{"x", p.x}, {"y", p.y}};
}

// Most of these functions hand their argument straight back, so one reply checks both the decoding
// of the parameter and the encoding of the result.
TEST(CallBinding, DecodesEachArgumentIntoItsParameterType) {
  BridgeRecorder r;
  ASSERT_FALSE(r.bindings.Bind("int", bindFunction([](int v) { return v; })));
  ASSERT_FALSE(r.bindings.Bind("u8", bindFunction([](std::uint8_t v) { return v; })));
  ASSERT_FALSE(r.bindings.Bind("u64", bindFunction([](std::uint64_t v) { return v; })));
  ASSERT_FALSE(r.bindings.Bind("double", bindFunction([](double v) { return v; })));
  ASSERT_FALSE(r.bindings.Bind("bool", bindFunction([](bool v) { return v; })));
  ASSERT_FALSE(r.bindings.Bind("text", bindFunction([](const std::string& v) { return v; })));
  // The result is built as a std::string of its own, so the reply does not depend on how long the
  // text behind the view lives.
  ASSERT_FALSE(r.bindings.Bind("view", bindFunction([](std::string_view v) { return std::string(v) + "!"; })));
  ASSERT_FALSE(r.bindings.Bind("ints", bindFunction([](std::vector<int> v) { return v; })));
  ASSERT_FALSE(r.bindings.Bind("map", bindFunction([](std::map<std::string, std::vector<int>> v) { return v; })));
  // Swaps the coordinates so that the reply cannot be the page's text passed through: x 1 and y 2
  // must come back as x 2 and y 1.
  ASSERT_FALSE(r.bindings.Bind("point", bindFunction([](Point p) { return Point{p.y, p.x}; })));
  ASSERT_FALSE(r.bindings.Bind("json", bindFunction([](nlohmann::json v) { return v; })));
  ASSERT_FALSE(r.bindings.Bind("raw", bindFunction([](RawJson v) { return v.text; })));
  // Integers are judged by their spelling as well as their value: 1e2 is a whole number, yet it is
  // refused and reported as 100.0. Ranges are tested at the edge and one step past it, so
  // 2147483648 fails for int and 18446744073709551615 still passes for uint64_t. There is no
  // conversion between kinds: true is not a number and 1 is not a boolean. A failure inside a
  // container, such as 2.5 in [1,2.5], rejects with the text of the element.
  struct Row {
    std::string_view method, params;
    std::string reply;
  } rows[] = {
      {"int", "[-2147483648]", resolved("1", R"(-2147483648)")},
      {"int", "[2147483648]", rejected("1", R"("number 2147483648 is not an integer from -2147483648 to 2147483647")")},
      {"int", "[1.5]", rejected("1", R"("number 1.5 is not an integer from -2147483648 to 2147483647")")},
      {"int", "[1e2]", rejected("1", R"("number 100.0 is not an integer from -2147483648 to 2147483647")")},
      {"int", "[true]", rejected("1", R"("type must be number, but is boolean")")},
      {"int", R"(["1"])", rejected("1", R"("type must be number, but is string")")},
      {"int", "[null]", rejected("1", R"("type must be number, but is null")")},
      {"u8", "[255]", resolved("1", "255")},
      {"u8", "[-1]", rejected("1", R"("number -1 is not an integer from 0 to 255")")},
      {"u8", "[-0]", resolved("1", "0")},
      {"u64", "[18446744073709551615]", resolved("1", "18446744073709551615")},
      {"u64", "[18446744073709551616]",
       rejected("1", R"("number 18446744073709551616 is not an integer from 0 to 18446744073709551615")")},
      {"double", "[0.5]", resolved("1", "0.5")},
      {"double", "[7]", resolved("1", "7.0")},
      {"double", "[1e400]", rejected("1", R"("number overflow parsing '1e400'")")},
      {"double", "[false]", rejected("1", R"("type must be number, but is boolean")")},
      {"bool", "[true]", resolved("1", "true")},
      {"bool", "[1]", rejected("1", R"("type must be boolean, but is number")")},
      {"text", R"(["a\"b\\c"])", resolved("1", R"("a\"b\\c")")},
      {"text", R"(["\ud800"])", resolved("1", "\"\xEF\xBF\xBD\"")},
      {"text", "[1]", rejected("1", R"("type must be string, but is number")")},
      {"view", R"(["hi"])", resolved("1", R"("hi!")")},
      {"ints", "[[1,2,3]]", resolved("1", "[1,2,3]")},
      {"ints", "[[1,2.5]]", rejected("1", R"("number 2.5 is not an integer from -2147483648 to 2147483647")")},
      {"ints", "[{}]", rejected("1", R"("type must be array, but is object")")},
      {"map", R"([{"a":[1],"b":[]}])", resolved("1", R"({"a":[1],"b":[]})")},
      {"map", R"([{"a":[1e10]}])",
       rejected("1", R"("number 10000000000.0 is not an integer from -2147483648 to 2147483647")")},
      {"point", R"([{"x":1,"y":2,"z":3}])", resolved("1", R"({"x":2,"y":1})")},
      {"point", R"([{"x":1}])", rejected("1", R"("key 'y' not found")")},
      {"json", R"([{"b":[1,"\ud800"],"a":null}])", resolved("1", "{\"a\":null,\"b\":[1,\"\xEF\xBF\xBD\"]}")},
      {"raw", "[123456789012345678901234567890]", resolved("1", R"("123456789012345678901234567890")")},
      {"raw", R"([ {"k" : "\ud800"} ])", resolved("1", R"("{\"k\" : \"\\ud800\"}")")},
  };
  // The method and params are streamed into the failure message because the rows share one
  // assertion and could not be told apart otherwise.
  for (const Row& row : rows) EXPECT_EQ(call(r, row.method, row.params), row.reply) << row.method << row.params;
}

TEST(CallBinding, TheFirstArgumentThatFailsRejectsAndTheFunctionIsNotCalled) {
  BridgeRecorder r;
  int calls = 0;
  // Two fixed parameters and a tail, so a failure can be placed at the first argument, at the
  // second or inside the tail.
  ASSERT_FALSE(r.bindings.Bind("f", bindFunction([&](int, std::string, Variadic<bool>) { ++calls; })));
  // Both arguments are of the wrong kind here. The text is about the string given for the int,
  // which shows that the leftmost failure is the one reported.
  EXPECT_EQ(call(r, "f", R"(["x", 1])"), rejected("1", R"("type must be number, but is string")"));
  EXPECT_EQ(call(r, "f", R"([1, 2])"), rejected("1", R"("type must be string, but is number")"));
  // In the tail, true decodes, 0 fails, and "x" would fail too; the reply names the number, so
  // order holds within the tail as well.
  EXPECT_EQ(call(r, "f", R"([1, "s", true, 0, "x"])"), rejected("1", R"("type must be boolean, but is number")"));
  // Arguments have to be decoded in full before the function is entered. Calling it with the good
  // ones first would leave side effects behind a rejected call.
  EXPECT_EQ(calls, 0);
  // The control case: with arguments of the right kinds the same binding runs, so the rejections
  // above came from decoding.
  EXPECT_EQ(call(r, "f", R"([1, "s", true, false])"), resolved("1", "null"));
  EXPECT_EQ(calls, 1);
}

TEST(CallBinding, JudgesEachResultShape) {
  BridgeRecorder r;
  ASSERT_FALSE(r.bindings.Bind("none", bindFunction([] {})));
  // A default-constructed Error means success. A function whose sole result is an Error therefore
  // has no value to send and resolves null.
  ASSERT_FALSE(r.bindings.Bind("error", bindFunction([](bool fail) { return fail ? Error("broke") : Error(); })));
  ASSERT_FALSE(r.bindings.Bind("value", bindFunction([] { return std::vector<std::string>{"a", "b"}; })));
  // With a trailing Error the value counts only while that error is unset: the page gets 7 or
  // "pair broke", never both.
  ASSERT_FALSE(r.bindings.Bind(
      "pair", bindFunction([](bool fail) { return std::pair<int, Error>(7, fail ? Error("pair broke") : Error()); })));
  ASSERT_FALSE(r.bindings.Bind("tuple", bindFunction([](bool fail) {
                                 return std::tuple<std::string, Error>("v", fail ? Error("tuple broke") : Error());
                               })));
  // A tuple with a single Error is judged like a plain Error and not sent as an array of one.
  ASSERT_FALSE(r.bindings.Bind("onlyError", bindFunction([] { return std::tuple<Error>(Error("alone")); })));
  // No Error at the end, so the whole tuple is the value and arrives as the array [1,"x"].
  ASSERT_FALSE(r.bindings.Bind("tupleValue", bindFunction([] { return std::tuple<int, std::string>(1, "x"); })));
  ASSERT_FALSE(r.bindings.Bind("cstring", bindFunction([] { return "literal"; })));
  // A null C string must be caught before it is read as text; the page sees null, not an empty
  // string.
  ASSERT_FALSE(r.bindings.Bind("nullText", bindFunction([]() -> const char* { return nullptr; })));
  // JSON has no spelling for NaN, so the call resolves with null and is not rejected.
  ASSERT_FALSE(r.bindings.Bind("nan", bindFunction([] { return std::numeric_limits<double>::quiet_NaN(); })));
  // 0xC3 opens a two-byte UTF-8 sequence, and "(" (0x28) cannot continue it. The fault is thus
  // reported at index 1, and the call is rejected although the function itself succeeded.
  ASSERT_FALSE(r.bindings.Bind("notUtf8", bindFunction([] { return std::string("\xC3("); })));
  // The byte 0xFF could not be written as JSON text either. Expecting "failed first" fixes the
  // order: the error is judged before any attempt to write the value.
  ASSERT_FALSE(r.bindings.Bind(
      "notUtf8ButFailed", bindFunction([] { return std::pair<std::string, Error>("\xFF", Error("failed first")); })));
  // An exception leaving the function must end as a rejection carrying its what() text, and not
  // travel on into the message handling.
  ASSERT_FALSE(r.bindings.Bind("throws", bindFunction([]() -> int { throw std::runtime_error("thrown"); })));
  struct Row {
    std::string_view method, params;
    std::string reply;
  } rows[] = {
      {"none", "[]", resolved("1", "null")},
      {"error", "[false]", resolved("1", "null")},
      {"error", "[true]", rejected("1", R"("broke")")},
      {"value", "[]", resolved("1", R"(["a","b"])")},
      {"pair", "[false]", resolved("1", "7")},
      {"pair", "[true]", rejected("1", R"("pair broke")")},
      {"tuple", "[false]", resolved("1", R"("v")")},
      {"tuple", "[true]", rejected("1", R"("tuple broke")")},
      {"onlyError", "[]", rejected("1", R"("alone")")},
      {"tupleValue", "[]", resolved("1", R"([1,"x"])")},
      {"cstring", "[]", resolved("1", R"("literal")")},
      {"nullText", "[]", resolved("1", "null")},
      {"nan", "[]", resolved("1", "null")},
      {"notUtf8", "[]", rejected("1", R"("invalid UTF-8 byte at index 1: 0x28")")},
      {"notUtf8ButFailed", "[]", rejected("1", R"("failed first")")},
      {"throws", "[]", rejected("1", R"("thrown")")},
  };
  for (const Row& row : rows) EXPECT_EQ(call(r, row.method, row.params), row.reply) << row.method << row.params;
}

// The shapes that a C++ signature cannot have (they are refused when the
// program is compiled) still reach the bridge through a hand-made BoundFunction.
TEST(CallBinding, ResultShapesOnlyATypeErasedFunctionCanHave) {
  BridgeRecorder r;
  // Makes a function that ignores its arguments and answers with a fixed list of results. The list
  // is captured by copy, so each bound function keeps its own after the local objects are gone.
  const auto returning = [](std::vector<Returned> results) {
    BoundFunction f;
    f.invoke = [results](std::span<const std::string_view>) { return Invocation{{}, results}; };
    return f;
  };
  // An ordinary value: write fills in the JSON text and returns an empty Error to say that this
  // worked.
  Returned value;
  value.write = [](std::string& json) {
    json = "1";
    return Error();
  };
  // An error result that is not set. errorType marks the position as an error whether or not it
  // holds one, which is how it differs from a value.
  Returned noError;
  noError.errorType = true;
  // Copied from noError so that errorType stays true; only the content differs.
  Returned anError = noError;
  anError.error = Error("e");
  ASSERT_FALSE(r.bindings.Bind("valueValue", returning({value, value})));
  ASSERT_FALSE(r.bindings.Bind("three", returning({value, noError, noError})));
  ASSERT_FALSE(r.bindings.Bind("errorNone", returning({anError, noError})));
  EXPECT_EQ(r.answer(R"({"id":1,"method":"valueValue"})"), rejected("1", R"("second return value must be an error")"));
  EXPECT_EQ(r.answer(R"({"id":1,"method":"three"})"), rejected("1", R"("unexpected number of return values")"));
  // Of two results, the second decides. It is an unset error, so the call resolves, and the "e"
  // held in the first position never reaches the page.
  EXPECT_EQ(r.answer(R"({"id":1,"method":"errorNone"})"), resolved("1", "null"));
}

// Reading and writing nested values recurses; nesting beyond the limit is
// refused before any of it, however deep (200,000 levels used to overflow
// the stack), and a value at the limit still passes.
TEST(CallBinding, NestingBeyondTheLimitIsRefusedOnTheWayInAndOut) {
  BridgeRecorder r;
  ASSERT_FALSE(r.bindings.Bind("echo", bindFunction([](nlohmann::json value) { return value; })));
  // Decodes into a vector of json values, a different path from a plain json parameter, which must
  // meet the same limit before it recurses.
  ASSERT_FALSE(r.bindings.Bind("list", bindFunction([](std::vector<nlohmann::json> values) { return values.size(); })));
  // Builds an array of the given depth: it starts at depth 1 with [] and each pass wraps it once,
  // so depth 3 gives [[[]]].
  ASSERT_FALSE(r.bindings.Bind("build", bindFunction([](int depth) {
                                 nlohmann::json value = nlohmann::json::array();
                                 for (int i = 1; i < depth; ++i) {
                                   nlohmann::json outer = nlohmann::json::array();
                                   // Moved, not copied: copying a json value duplicates everything
                                   // nested in it, which at 200,000 levels would itself recurse
                                   // deeply.
                                   outer.push_back(std::move(value));
                                   value = std::move(outer);
                                 }
                                 return value;
                               })));
  // nested(2) is [[]]. The depth is that of one argument; the params brackets around it are not
  // counted, so 256 passes and 257 is refused.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string refused = "\"nesting deeper than 256 levels\"";
  EXPECT_EQ(r.answer(R"({"id":1,"method":"echo","params":[)" + nested(200000) + "]}"), rejected("1", refused));
  EXPECT_EQ(r.answer(R"({"id":2,"method":"list","params":[)" + nested(200000) + "]}"), rejected("2", refused));
  EXPECT_EQ(r.answer(R"({"id":3,"method":"echo","params":[)" + nested(257) + "]}"), rejected("3", refused));
  EXPECT_EQ(r.answer(R"({"id":4,"method":"echo","params":[)" + nested(256) + "]}"), resolved("4", nested(256)));
  // Brackets inside a string are text. This argument holds four opening and one closing bracket,
  // and it comes back unchanged.
  EXPECT_EQ(r.answer(R"({"id":5,"method":"echo","params":["[[[[ in a string ]"]})"),
            resolved("5", R"("[[[[ in a string ]")"));
  // The argument is a small number, so only the result can break the limit, and it is refused with
  // the same text as on the way in.
  EXPECT_EQ(r.answer(R"({"id":6,"method":"build","params":[200000]})"), rejected("6", refused));
  EXPECT_EQ(r.answer(R"({"id":7,"method":"build","params":[256]})"), resolved("7", nested(256)));
}

TEST(CallBinding, AFunctionThatFailsStillRunsToCompletion) {
  BridgeRecorder r;
  std::vector<std::string> effects;
  // Returns a value along with an error after both effects are recorded. The page sees only the
  // rejection, and nothing is rolled back: a rejected call may still have changed state.
  ASSERT_FALSE(r.bindings.Bind("save", bindFunction([&](std::string what) -> std::pair<int, Error> {
                                 effects.push_back("started " + what);
                                 effects.push_back("finished " + what);
                                 return {1, Error("disk full")};
                               })));
  EXPECT_EQ(call(r, "save", R"(["a"])"), rejected("1", R"("disk full")"));
  EXPECT_EQ(effects, (std::vector<std::string>{"started a", "finished a"}));
}

TEST(CallBinding, AMethodNotBoundResolvesNull) {
  BridgeRecorder r;
  // Names of bound functions are compared exactly, so "add" does not find "Add". An unknown, empty
  // or absent method is not an error but resolves null.
  ASSERT_FALSE(r.bindings.Bind("Add", bindFunction([](int a, int b) { return a + b; })));
  EXPECT_EQ(r.answer(R"({"id":4,"method":"add","params":[1,2]})"), resolved("4", "null"));
  EXPECT_EQ(r.answer(R"({"id":4,"method":"","params":[1,2]})"), resolved("4", "null"));
  EXPECT_EQ(r.answer(R"({"id":4})"), resolved("4", "null"));
}

TEST(Bindings, EmptyNamesAndEmptyFunctionsAreRefusedAndANameBoundAgainIsReplaced) {
  BridgeRecorder r;
  EXPECT_EQ(r.bindings.Bind("", bindFunction([] { return 1; })).message(), "Bind: the name must not be empty");
  EXPECT_EQ(r.bindings.Bind("f", BoundFunction{}).message(), "Bind: the function for \"f\" is empty");
  // Neither refused Bind may leave an entry behind: both names still answer as unbound ones do.
  EXPECT_EQ(r.answer(R"({"id":1,"method":""})"), resolved("1", "null"));
  EXPECT_EQ(r.answer(R"({"id":1,"method":"f"})"), resolved("1", "null"));

  ASSERT_FALSE(r.bindings.Bind("f", bindFunction([] { return 1; })));
  // A call already running keeps the function it started with.
  ASSERT_FALSE(r.bindings.Bind("rebind", bindFunction([&r] {
                                 // Binding from inside a running call must work, so a
                                 // non-recursive lock held across the call would hang here.
                                 // EXPECT_FALSE is needed because the ASSERT_ macros return
                                 // without a value, which does not compile in a lambda that
                                 // returns text.
                                 EXPECT_FALSE(r.bindings.Bind("rebind", bindFunction([] { return "new"; })));
                                 return "old";
                               })));
  ASSERT_FALSE(r.bindings.Bind("f", bindFunction([] { return 2; })));
  EXPECT_EQ(r.answer(R"({"id":1,"method":"f"})"), resolved("1", "2"));
  // The first call replaces its own binding and still answers "old"; the next call gets the
  // replacement.
  EXPECT_EQ(r.answer(R"({"id":1,"method":"rebind"})"), resolved("1", R"("old")"));
  EXPECT_EQ(r.answer(R"({"id":1,"method":"rebind"})"), resolved("1", R"("new")"));
}

TEST(Bindings, BindingFromOtherThreadsWhileMessagesAreAnswered) {
  BridgeRecorder r;
  std::atomic<bool> stop{false};
  std::vector<std::thread> binders;
  for (int t = 0; t < 3; ++t) {
    // t is captured by value because the loop variable changes and ends while the threads run.
    // Thread 0 starts at f0, thread 1 at f2 (7 % 5) and thread 2 at f4 (14 % 5), and all cycle
    // through the same five names so that their writes collide.
    binders.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        (void)r.bindings.Bind("f" + std::to_string((t * 7 + i) % 5), bindFunction([i] { return i; }));
      }
    });
  }
  // Whether a name is bound yet, and to which i, depends on timing. The test therefore checks the
  // number of replies and not their content.
  for (int i = 0; i < 2000; ++i) r.post(R"({"id":1,"method":"f)" + std::to_string(i % 5) + R"("})");
  // Must come before the joins, since the binders loop until they see it.
  stop = true;
  for (auto& b : binders) b.join();
  r.drain();
  EXPECT_EQ(r.evals.size(), 2000u);
  EXPECT_TRUE(r.logs.empty());
}

TEST(Bind, KeepsMoveOnlyCallablesAndMutableState) {
  BridgeRecorder r;
  auto owned = std::make_unique<int>(40);
  // Capturing a unique_ptr makes the lambda move-only, so storing it in a std::function would not
  // compile. mutable makes its call operator non-const, so the stored callable has to be kept in a
  // form that can be changed. The counter lives with the binding: 40 becomes 41 on the first call
  // and 42 on the second.
  ASSERT_FALSE(r.bindings.Bind("count", bindFunction([p = std::move(owned)]() mutable { return ++*p; })));
  EXPECT_EQ(r.answer(R"({"id":1,"method":"count"})"), resolved("1", "41"));
  EXPECT_EQ(r.answer(R"({"id":1,"method":"count"})"), resolved("1", "42"));
}

int plainFunction(int a) {
  return a * 2;
}

// One function in three forms: by name, by pointer and wrapped in std::function. Each must expose
// the same int parameter to decoding, so 21 gives 42 for all three.
TEST(Bind, TakesFunctionsFunctionPointersAndStdFunction) {
  BridgeRecorder r;
  ASSERT_FALSE(r.bindings.Bind("fn", bindFunction(plainFunction)));
  ASSERT_FALSE(r.bindings.Bind("ptr", bindFunction(&plainFunction)));
  ASSERT_FALSE(r.bindings.Bind("std", bindFunction(std::function<int(int)>(plainFunction))));
  for (const char* name : {"fn", "ptr", "std"}) {
    EXPECT_EQ(r.answer(R"({"id":1,"method":")" + std::string(name) + R"(","params":[21]})"), resolved("1", "42"));
  }
}

}  // namespace
}  // namespace webview2::testing
