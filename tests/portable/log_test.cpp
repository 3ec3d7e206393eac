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

// A note is for the observer (the log file) only; standard error stays as it was.
TEST(Log, ANoteReachesTheObserverAndNotStandardError) {
  observedLines().clear();
  SetLineObserver([](std::string_view message) noexcept { observedLines().emplace_back(message); });
  ::testing::internal::CaptureStderr();
  Note("WebView2 runtime 120.0.2210.91");
  Println("printed");
  const std::string written = ::testing::internal::GetCapturedStderr();
  SetLineObserver(nullptr);
  Note("not seen");
  EXPECT_EQ(observedLines(), (std::vector<std::string>{"WebView2 runtime 120.0.2210.91", "printed"}));
  EXPECT_TRUE(tarnwick::testing::IsSingleLogLine(written, "printed")) << written;
}

// The fatal message reaches the observer too, after its line and before the
// hook, which may never return control to a log writer behind it.
TEST(LogDeathTest, TheObserverSeesTheFatalMessageBeforeTheHook) {
  EXPECT_EXIT(
      {
        SetLineObserver([](std::string_view message) noexcept {
          std::fprintf(stderr, "observed: %.*s\n", static_cast<int>(message.size()), message.data());
        });
        SetFatalHook([](std::string_view message) noexcept {
          std::fprintf(stderr, "hook: %.*s\n", static_cast<int>(message.size()), message.data());
        });
        Fatal("the end");
      },
      ::testing::ExitedWithCode(1),
      ::testing::Truly([](const std::string& output) {
        const auto line = output.find(" the end\n");
        const auto observed = output.find("observed: the end\n");
        const auto hook = output.find("hook: the end\n");
        return line != std::string::npos && observed != std::string::npos && hook != std::string::npos &&
               line < observed && observed < hook;
      }));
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
