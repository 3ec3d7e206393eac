// The reply scripts, piece by piece, for every value the host can write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/bridge/bridge_fixture.h"
#include "webview2/bind.h"
#include "webview2/bridge/reply_script.h"

namespace webview2::testing {
namespace {

TEST(ReplyScript, SevenPiecesForResolveAndReject) {
  EXPECT_EQ(resolveScript("7", "null"), "window._rpc[7].resolve(null); window._rpc[7] = undefined");
  EXPECT_EQ(rejectScript("7", "no"), "window._rpc[7].reject(\"no\"); window._rpc[7] = undefined");
}

// In an object literal a "__proto__" key would set the prototype; such text,
// however it is spelled, reaches the page through JSON.parse, which keeps it
// as a key. The real browser test checks what the page then holds.
TEST(ReplyScript, TextThatMaySpellAProtoKeyIsParsedNotWrittenAsALiteral) {
  EXPECT_EQ(resolveScript("4", R"({"__proto__":{"admin":true},"a":"x"})"),
            R"(window._rpc[4].resolve(JSON.parse("{\"__proto__\":{\"admin\":true},\"a\":\"x\"}")); )"
            R"(window._rpc[4] = undefined)");
  EXPECT_EQ(resolveScript("4", R"({"\u005f_proto__":1})"),
            R"(window._rpc[4].resolve(JSON.parse("{\"\\u005f_proto__\":1}")); window._rpc[4] = undefined)");
  EXPECT_EQ(resolveScript("4", R"({"proto":[1]})"),
            R"(window._rpc[4].resolve({"proto":[1]}); window._rpc[4] = undefined)");
}

TEST(ReplyScript, IdsInDecimal) {
  const std::pair<std::int64_t, std::string> ids[] = {
      {0, "0"}, {7, "7"}, {-3, "-3"}, {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"}};
  for (const auto& [id, text] : ids) EXPECT_EQ(idText(id), text);
}

// What reaches the page for awkward text: in a result and in an error. Every
// script is free of NUL, raw line and paragraph separators and raw control
// characters, so the browser can run it and the page reads the same text.
TEST(ReplyScript, AwkwardTextIsEscapedInResultsAndErrors) {
  BridgeRecorder r;
  ASSERT_FALSE(r.bindings.Bind("value", bindFunction([](std::string s) { return s; })));
  ASSERT_FALSE(r.bindings.Bind("error", bindFunction([](std::string s) { return Error(s); })));
  ASSERT_FALSE(r.bindings.Bind("bytes", bindFunction([] { return Error(std::string("a\0b\xFF", 4)); })));
  struct Row {
    std::string page;  // the argument as the page writes it in JSON
    std::string json;  // how the host writes it back
  } rows[] = {
      {R"("plain")", R"("plain")"},
      {R"("quote \" backslash \\ slash \/")", R"("quote \" backslash \\ slash /")"},
      {R"("nul \u0000 bell \u0007 tab \t newline \n")", R"("nul \u0000 bell \u0007 tab \t newline \n")"},
      {R"("ls \u2028 ps \u2029")", R"("ls \u2028 ps \u2029")"},
      {"\"raw ls \xE2\x80\xA8 ps \xE2\x80\xA9\"", R"("raw ls \u2028 ps \u2029")"},
      {R"("lone \ud800 and \udfff")", "\"lone \xEF\xBF\xBD and \xEF\xBF\xBD\""},
      {R"("pair \ud83d\ude00 raw 😀")", "\"pair \xF0\x9F\x98\x80 raw \xF0\x9F\x98\x80\""},
      {R"("</script><!--")", R"("</script><!--")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    EXPECT_EQ(r.answer(R"({"id":-5,"method":"value","params":[)" + row.page + "]}"), resolved("-5", row.json));
    EXPECT_EQ(r.answer(R"({"id":-5,"method":"error","params":[)" + row.page + "]}"), rejected("-5", row.json));
  }
  // An error text that is not UTF-8 is still written: its bytes become U+FFFD.
  EXPECT_EQ(r.answer(R"({"id":1,"method":"bytes"})"), rejected("1", "\"a\\u0000b\xEF\xBF\xBD\""));
  for (const std::string& script : r.evals) {
    EXPECT_EQ(script.find('\0'), std::string::npos) << script;
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos) << script;
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos) << script;
    for (char c : script) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << script;
  }
}

}  // namespace
}  // namespace webview2::testing
