// Reading page messages: every decoding rule and every failure text, as one table.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/bridge/rpc_message.h"

namespace webview2 {
namespace {

// A std::string holds the text so that a case can contain a zero byte, given with an explicit
// length. The defaults of the last three fields are what a message decodes to when those keys are
// absent.
struct Case {
  std::string text;
  std::string error;  // empty: decodes to the fields below
  std::int64_t id = 0;
  std::string method{};
  std::vector<std::string> params{};
};

// Rows of failures stop after the error text; the other rows list all five fields. Offsets count
// bytes from 0: in {"id":1,} the comma is byte 7, and the brace found where a key should be is
// byte 8. A broken UTF-8 sequence is reported at its first byte, so E2 82 without a third byte
// names 0xE2 at offset 11. The expected text with U+FFFD is split before "b" because b is a
// hexadecimal digit and would be read as part of the \xBD escape.
const std::vector<Case> kCases = {
    // Well-formed messages.
    {R"({"id":7,"method":"m","params":[]})", "", 7, "m", {}},
    {" \t\r\n{ \"id\" : 7 , \"method\" : \"m\" } \n", "", 7, "m", {}},
    {"null", "", 0, "", {}},
    {" null ", "", 0, "", {}},
    {"{}", "", 0, "", {}},
    {R"({"method":"m"})", "", 0, "m", {}},
    {R"({"id":-3})", "", -3, "", {}},
    {R"({"id":-0})", "", 0, "", {}},
    {R"({"id":9223372036854775807})", "", INT64_MAX, "", {}},
    {R"({"id":-9223372036854775808})", "", INT64_MIN, "", {}},
    {R"({"ID":5,"Method":"add","PARAMS":[1,2]})", "", 5, "add", {"1", "2"}},
    {R"({"iD":5,"mEtHoD":"x"})", "", 5, "x", {}},
    // LONG S and KELVIN SIGN are letters whose other case is ASCII.
    {"{\"paramſ\":[1]}", "", 0, "", {"1"}},
    {R"({"\u0069d":4})", "", 4, "", {}},
    {R"({"id ":4,"ids":5,"idx":6,"":7,"ìd":8})", "", 0, "", {}},
    {R"({"extra":{"deep":[1,{"x":null}]},"id":2})", "", 2, "", {}},
    // The last key naming a field wins, null included.
    {R"({"id":1,"ID":2})", "", 2, "", {}},
    {R"({"id":1,"id":null})", "", 0, "", {}},
    {R"({"method":"a","METHOD":"b"})", "", 0, "b", {}},
    {R"({"params":[1,2],"Params":[3]})", "", 0, "", {"3"}},
    {R"({"params":[1,2],"params":null})", "", 0, "", {}},
    {R"({"id":null,"method":null,"params":null})", "", 0, "", {}},
    // Arguments keep the page's exact text.
    {R"({"params":[123456789012345678901234567890, 1e400 ,-0.5E-3,"a\"b",[ 1 , 2 ],{"k" : "v"},true,null]})",
     "",
     0,
     "",
     {"123456789012345678901234567890", "1e400", "-0.5E-3", R"("a\"b")", "[ 1 , 2 ]", R"({"k" : "v"})", "true",
      "null"}},
    {R"({"params":["\ud800","\udc00x","\ud83d\ude00"]})",
     "",
     0,
     "",
     {R"("\ud800")", R"("\udc00x")", R"("\ud83d\ude00")"}},
    // An escaped lone surrogate is read as U+FFFD where it becomes text.
    {R"({"method":"a\ud800b"})",
     "",
     0,
     "a\xEF\xBF\xBD"
     "b",
     {}},
    {R"({"method":"\udc00\ud800"})", "", 0, "\xEF\xBF\xBD\xEF\xBF\xBD", {}},
    {R"({"method":"\ud83d\ude00\u00e9\n\"\\\/"})", "", 0, "\xF0\x9F\x98\x80\xC3\xA9\n\"\\/", {}},
    {"{\"method\":\"caf\xC3\xA9\"}", "", 0, "caf\xC3\xA9", {}},
    {R"({"ignored":"\ud800","ignored2":1e99999})", "", 0, "", {}},

    // Syntax errors.
    {"", "syntax error at offset 0: unexpected end of text; expected a JSON value"},
    {"   ", "syntax error at offset 3: unexpected end of text; expected a JSON value"},
    {"nul", "syntax error at offset 0: unexpected 'n'; expected a JSON value"},
    {"hello", "syntax error at offset 0: unexpected 'h'; expected a JSON value"},
    {"{", "syntax error at offset 1: unexpected end of text; expected a string key"},
    {R"({"id":1,})", "syntax error at offset 8: expected a string key"},
    {R"({id:1})", "syntax error at offset 1: expected a string key"},
    {R"({"id" 1})", "syntax error at offset 6: unexpected '1'; expected ':' after an object key"},
    {R"({"id":1 "method":"m"})",
     "syntax error at offset 8: unexpected '\"'; expected ',' or '}' after an object member"},
    {R"({"id":1)", "syntax error at offset 7: unexpected end of text; expected ',' or '}' after an object member"},
    {R"({"params":[1,]})", "syntax error at offset 13: unexpected ']'; expected a JSON value"},
    {R"({"params":[1 2]})", "syntax error at offset 13: unexpected '2'; expected ',' or ']' after an array element"},
    {R"({"x":[[[[1]]]})", "syntax error at offset 13: unexpected '}'; expected ',' or ']' after an array element"},
    {R"({"id":01})", "syntax error at offset 7: leading zero in number"},
    {R"({"id":-})", "syntax error at offset 7: expected a digit in number"},
    {R"({"id":1.})", "syntax error at offset 8: expected a digit after the decimal point"},
    {R"({"id":1e})", "syntax error at offset 8: expected a digit in the exponent"},
    {R"({"id":+1})", "syntax error at offset 6: unexpected '+'; expected a JSON value"},
    {R"({"method":"abc)", "syntax error at offset 14: unexpected end of text inside a string"},
    {"{\"method\":\"a\nb\"}", "syntax error at offset 12: control character byte 0x0A in string; it must be escaped"},
    {std::string("{\"method\":\"a\0b\"}", 16),
     "syntax error at offset 12: control character byte 0x00 in string; it must be escaped"},
    {R"({"method":"\x"})", "syntax error at offset 12: invalid escape \\'x' in string"},
    {R"({"method":"\u12G4"})", "syntax error at offset 12: \\u must be followed by four hexadecimal digits"},
    {"{\"method\":\"\xFF\"}", "syntax error at offset 11: invalid UTF-8 byte 0xFF in string"},
    {"{\"method\":\"\xC0\xAF\"}", "syntax error at offset 11: invalid UTF-8 byte 0xC0 in string"},
    {"{\"method\":\"\xED\xA0\x80\"}", "syntax error at offset 11: invalid UTF-8 byte 0xED in string"},
    {"{\"method\":\"\xE2\x82\"}", "syntax error at offset 11: invalid UTF-8 byte 0xE2 in string"},
    {"\xEF\xBB\xBFnull", "syntax error at offset 0: unexpected byte 0xEF; expected a JSON value"},
    {"{} {}", "syntax error at offset 3: unexpected data after the JSON value"},
    {"null x", "syntax error at offset 5: unexpected data after the JSON value"},
    {std::string("{}\0", 3), "syntax error at offset 2: unexpected data after the JSON value"},
    // A syntax error anywhere wins over a field of the wrong kind.
    {R"({"id":"7","x":})", "syntax error at offset 14: unexpected '}'; expected a JSON value"},

    // Fields and messages of the wrong kind.
    {"[]", "the message must be a JSON object, not an array"},
    {R"("text")", "the message must be a JSON object, not a string"},
    {"42", "the message must be a JSON object, not a number"},
    {"true", "the message must be a JSON object, not a boolean"},
    {R"({"id":1.5})", "\"id\" must be an integer, without fraction or exponent"},
    {R"({"id":1.0})", "\"id\" must be an integer, without fraction or exponent"},
    {R"({"id":1e2})", "\"id\" must be an integer, without fraction or exponent"},
    {R"({"id":"7"})", "\"id\" must be an integer, not a string"},
    {R"({"id":true})", "\"id\" must be an integer, not a boolean"},
    {R"({"id":[7]})", "\"id\" must be an integer, not an array"},
    {R"({"id":9223372036854775808})", "\"id\" is outside the signed 64-bit range"},
    {R"({"id":-9223372036854775809})", "\"id\" is outside the signed 64-bit range"},
    {R"({"method":7})", "\"method\" must be a string, not a number"},
    {R"({"method":["m"]})", "\"method\" must be a string, not an array"},
    {R"({"params":{}})", "\"params\" must be an array, not an object"},
    {R"({"params":"1,2"})", "\"params\" must be an array, not a string"},
    // A wrong kind fails the message even when a later key names the field again.
    {R"({"id":"x","id":1})", "\"id\" must be an integer, not a string"},
    {R"({"Method":1,"method":"m","id":"x"})", "\"method\" must be a string, not a number"},
};

TEST(DecodeRpcMessage, FollowsTheDecodingRulesAndNamesEveryFailure) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts from leftover values so that a decode which merely skips absent fields is caught: for
    // {} the id must go from 99 to 0, and both "stale" entries must disappear.
    rpcMessage message{99, "stale", {"stale"}};
    const Error error = decodeRpcMessage(c.text, message);
    // Covers both kinds of row, since a successful decode has an empty message.
    EXPECT_EQ(error.message(), c.error);
    // After a failure the contents of message are not checked, so callers should not read them.
    if (!c.error.empty()) continue;
    EXPECT_FALSE(error);
    EXPECT_EQ(message.ID, c.id);
    EXPECT_EQ(message.Method, c.method);
    EXPECT_EQ(message.Params, c.params);
  }
}

TEST(DecodeRpcMessage, NestingDepthIsNoLimit) {
  // One argument nested 200,000 levels. Decoding has to pass over it without recursing per level;
  // the limit of 256 applies later, when an argument is turned into a value.
  const std::string deep = "{\"params\":[" + std::string(200000, '[') + std::string(200000, ']') + "]}";
  rpcMessage message;
  EXPECT_FALSE(decodeRpcMessage(deep, message));
  ASSERT_EQ(message.Params.size(), 1u);
  // 200,000 opening and as many closing brackets: the argument is kept as its whole text, not as a
  // parsed tree.
  EXPECT_EQ(message.Params[0].size(), 400000u);
  // Only the innermost array is closed, so the brace comes where a comma or a bracket is due. That
  // must be reported as an error at this depth too.
  const std::string unclosed = "{\"params\":[" + std::string(200000, '[') + "]}";
  EXPECT_TRUE(decodeRpcMessage(unclosed, message));
}

// The call as read before its arguments are taken out: counted, and left in
// the message's text between the brackets.
TEST(ReadRpcCall, CountsTheArgumentsAndLeavesThemInTheText) {
  // count and params are checked separately because they can disagree about emptiness: [ ] has no
  // arguments but leaves a single space between the brackets. Use the count, not the text, to tell
  // whether there are arguments. Commas inside nested values do not count, so 1, "two", [3,[4]]
  // and {"5":5} make 4. When params appears twice the later one replaces both text and count,
  // giving 1 for [1,2] followed by [3], and a later null resets them to nothing.
  struct Row {
    std::string text;
    std::size_t count;
    std::string params;
  } rows[] = {
      {R"({"id":1,"method":"m"})", 0, ""},
      {R"({"params":[]})", 0, ""},
      {R"({"params":[ ]})", 0, " "},
      {R"({"params":[1, "two" ,[3,[4]],{"5":5}]})", 4, R"(1, "two" ,[3,[4]],{"5":5})"},
      {R"({"params":[1,2],"params":[3]})", 1, "3"},
      {R"({"params":[1,2],"params":null})", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    rpcCall call;
    ASSERT_FALSE(readRpcCall(row.text, call));
    EXPECT_EQ(call.Count, row.count);
    EXPECT_EQ(call.Params, row.params);
    // These are views and own no characters, so the text they point into has to outlive them; here
    // the row does.
    std::vector<std::string_view> arguments;
    splitArguments(call, arguments);
    // Splitting must find exactly as many arguments as reading counted, including none for the
    // blank text of [ ].
    EXPECT_EQ(arguments.size(), row.count);
  }
}

// The id of a message too long to read, from its beginning alone.
TEST(IdOfHead, TheLastIdBeforeTheHeadEnds) {
  // 0 and nullopt mean different things. An object whose id is absent or null gives 0, as a full
  // decode does. nullopt means that no id can be told: the last one is of the wrong kind or out of
  // range, or the head does not open an object. Only keys of the outermost object count, so the 9
  // inside "x" is passed over for -2. Unlike in a full decode, a later good id makes up for a bad
  // one: "7" followed by 3 gives 3.
  struct Row {
    std::string head;
    std::optional<std::int64_t> id;
  } rows[] = {
      {R"({"id":7,"method":"m","params":["abc)", 7},
      {R"({"id":7,"ID":8,"params":[[1,2)", 8},
      {R"({"method":"m","params":["abc)", 0},
      {R"( {"x":{"id":9},"id":-2,"params":[)", -2},
      {R"({"id":null,"params":[)", 0},
      {R"({"id":"7","params":[)", std::nullopt},
      {R"({"id":1.5,"params":[)", std::nullopt},
      {R"({"id":"7","id":3,"params":[)", 3},
      {R"({"id":99999999999999999999,"params":[)", std::nullopt},
      {R"([{"id":7},)", std::nullopt},
      {R"("id":7)", std::nullopt},
      {"", std::nullopt},
  };
  // Compares optionals, so a nullopt where 0 is expected fails the row, and so does the reverse.
  for (const Row& row : rows) EXPECT_EQ(idOfHead(row.head), row.id) << row.head;
}

}  // namespace
}  // namespace webview2
