/*
 * Table-driven checks of the two ends of the app badge: ReadAppBadge turning a call's raw JSON
 * arguments into an optional count, and the label and description made from such a count. The
 * tables pin the edges, where an accepted value turns into a refused one or a digit into "9+".
 */
#include "webview2/bridge/app_badge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace webview2 {
namespace {

TEST(AppBadge, TheHostReadsOnlyNullOrAWholeNumberInRange) {
  const struct {
    const char* name;
    // Each element is the JSON text of one argument, so 3 is a number while "\"3\"" is a string
    // and is refused.
    std::vector<std::string> arguments;
    bool ok;
    // Empty for an accepted null, which differs from a count of 0; in refused rows it is not
    // compared.
    std::optional<std::uint64_t> count;
  } cases[] = {
      {"a dot", {"null"}, true, std::nullopt},
      {"three", {"3"}, true, 3},
      {"none", {"0"}, true, 0},
      {"the largest", {"9007199254740991"}, true, 9007199254740991ull},
      {"past 2^53 - 1", {"9007199254740992"}, false, std::nullopt},
      {"negative", {"-1"}, false, std::nullopt},
      {"a fraction", {"1.5"}, false, std::nullopt},
      {"an exponent", {"1e3"}, false, std::nullopt},
      {"a string", {"\"3\""}, false, std::nullopt},
      {"an object", {"{}"}, false, std::nullopt},
      {"no argument", {}, false, std::nullopt},
      {"two arguments", {"1", "2"}, false, std::nullopt},
      {"digits past the uint64 range", {"99999999999999999999999"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The views borrow from the row's strings, which outlive the call.
    const std::vector<std::string_view> arguments(c.arguments.begin(), c.arguments.end());
    const auto [badge, error] = ReadAppBadge(arguments);
    EXPECT_EQ(!error, c.ok) << error.message();
    if (c.ok) EXPECT_EQ(badge.count, c.count);
  }
}

TEST(AppBadge, LabelIsOneToNineOrNinePlusAndTheDescriptionSaysTheCount) {
  const struct {
    std::optional<std::uint64_t> count;
    // Capped above nine, while the description keeps the exact number: 10 gives "9+" and "10
    // unread".
    const char* label;
    const char* description;
  } cases[] = {
      {std::nullopt, "", "unread"}, {1, "1", "1 unread"},          {9, "9", "9 unread"},
      {10, "9+", "10 unread"},      {12345, "9+", "12345 unread"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(AppBadgeLabel(AppBadge{c.count}), c.label);
    EXPECT_EQ(AppBadgeDescription(AppBadge{c.count}), c.description);
  }
}

}  // namespace
}  // namespace webview2
