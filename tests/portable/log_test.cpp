#include "webview2/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/log_line.h"

namespace webview2::log {
namespace {

TEST(Log, LineHasDateTimePrefix) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(FormatLine(t, "WebView2 could not be created"),
            "2026/01/05 07:08:09 WebView2 could not be created");
}

TEST(Log, Hex8IsLowerCaseZeroPadded) {
  EXPECT_EQ(Hex8(0x80070002u), "80070002");
  EXPECT_EQ(Hex8(1), "00000001");
  EXPECT_EQ(Hex8(0xABCDEFu), "00abcdef");
}

TEST(LogDeathTest, FatalWritesOneLineAndExitsWithStatusOne) {
  EXPECT_EXIT(Fatal("locate desktop profile: boom"), ::testing::ExitedWithCode(1),
              ::testing::Truly([](const std::string& output) {
                return tarnwick::testing::IsSingleLogLine(output, "locate desktop profile: boom");
              }));
}

}  // namespace
}  // namespace webview2::log
