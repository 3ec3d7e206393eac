// What pages of the app get from the two update functions, through the
// bridge's form of a bound function: the state's JSON text, and the restart's
// reading of its one argument.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updates/update_functions.h"

namespace tarnwick {
namespace {

// Checks how the two functions carry values between a page and the updater. Each is built round a
// callback, invoked with JSON argument text, and judged by the Invocation it returns. The state
// callback's status must come out as one JSON object. The restart callback must get the decoded
// page if the argument is a JSON string, and its error becomes the result; for other arguments
// argumentError is set, with no results and no call.
TEST(UpdateFunctions, TheStateIsJsonOfItsTwoFields) {
  struct Case {
    const char* name;
    UpdateStatus status;
    const char* state;
    const char* version;
  };
  const Case cases[] = {
      {"nothing yet", {}, "none", ""},
      {"downloading", {"downloading", "1.4.0"}, "downloading", "1.4.0"},
      {"ready", {"ready", "12.0.345"}, "ready", "12.0.345"},
      {"failed", {"failed", "1.4.0"}, "failed", "1.4.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    const webview2::BoundFunction state = updateStateFunction([&] {
      ++asked;
      return c.status;
    });
    EXPECT_EQ(state.parameters, 0u);
    webview2::Invocation called = state.invoke({});
    // One read of the status for each call: two reads could pair the state of one moment with the
    // version of another.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(called.argumentError);
    ASSERT_EQ(called.results.size(), 1u);
    EXPECT_FALSE(called.results[0].errorType);
    std::string text;
    ASSERT_FALSE(called.results[0].write(text));
    const auto answer = nlohmann::json::parse(text);
    // Parsed values are compared, so the order of the keys and the spacing of the text do not
    // matter.
    EXPECT_EQ(answer, (nlohmann::json{{"state", c.state}, {"version", c.version}})) << text;
  }
}

TEST(UpdateFunctions, TheRestartTakesOneStringAndAnswersItsError) {
  struct Case {
    const char* name;
    std::string_view argument;
    std::optional<std::string> page;  // what the restart is called with, if it is
  };
  const Case cases[] = {
      {"a page", R"("https://app.example/projects/42?tab=all")", "https://app.example/projects/42?tab=all"},
      {"escapes", R"("https:\/\/app.example\/a\u00e9")", "https://app.example/a\xc3\xa9"},
      {"a number", "42", std::nullopt},
      {"an object", R"({"page": "https://app.example/"})", std::nullopt},
      {"null", "null", std::nullopt},
      {"not JSON", R"("https://app.example/)", std::nullopt},
  };
  for (const bool ready : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ready ? ", ready" : ", nothing ready"));
      std::optional<std::string> given;
      const webview2::BoundFunction restart = updateRestartFunction([&](std::string page) {
        given = std::move(page);
        return ready ? webview2::Error() : webview2::Error("no update is ready");
      });
      EXPECT_EQ(restart.parameters, 1u);
      EXPECT_FALSE(restart.variadic);
      const std::string_view arguments[] = {c.argument};
      webview2::Invocation called = restart.invoke(arguments);
      // Both sides are optional, so for a refused argument this also proves that the callback was
      // not run.
      EXPECT_EQ(given, c.page);
      if (!c.page) {
        EXPECT_TRUE(called.argumentError);
        EXPECT_TRUE(called.results.empty());
        continue;
      }
      EXPECT_FALSE(called.argumentError);
      ASSERT_EQ(called.results.size(), 1u);
      // The result is of the error kind even when the restart succeeds; success is then an error
      // with an empty message.
      EXPECT_TRUE(called.results[0].errorType);
      EXPECT_EQ(called.results[0].error.message(), ready ? "" : "no update is ready");
    }
  }
}

}  // namespace
}  // namespace tarnwick
