#include "webview2/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

std::vector<std::string>& observedLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST(Log, TheObserverSeesEachPrintedMessageAfterItsLine) {
  observedLines().clear();
  SetLineObserver([](std::string_view message) noexcept { observedLines().emplace_back(message); });
  ::testing::internal::CaptureStderr();
  Println("Result: 80070002");
  Println("second");
  const std::string written = ::testing::internal::GetCapturedStderr();
  SetLineObserver(nullptr);
  Println("not seen");
  EXPECT_EQ(observedLines(), (std::vector<std::string>{"Result: 80070002", "second"}));
  EXPECT_NE(written.find("Result: 80070002\n"), std::string::npos);
}

// The hook runs after the line is out and before the exit, once: a fatal line
// raised inside it (its message box dispatches messages) ends the process
// without a second hook.
TEST(LogDeathTest, TheFatalHookRunsOnceBetweenTheLineAndTheExit) {
  EXPECT_EXIT(
      {
        SetFatalHook([](std::string_view message) noexcept {
          std::fprintf(stderr, "hook: %.*s\n", static_cast<int>(message.size()), message.data());
          Fatal("inside the hook");
        });
        Fatal("WebView2 could not be created");
      },
      ::testing::ExitedWithCode(1),
      ::testing::Truly([](const std::string& output) {
        const auto first = output.find(" WebView2 could not be created\n");
        const auto hook = output.find("hook: WebView2 could not be created\n");
        const auto nested = output.find(" inside the hook\n");
        return first != std::string::npos && hook != std::string::npos && nested != std::string::npos &&
               first < hook && hook < nested && output.find("hook: inside") == std::string::npos;
      }));
}

}  // namespace
}  // namespace webview2::log
