/*
 * Checks how a log line is written and who receives it: first the formatters FormatLine and Hex8,
 * then the way of a message from Println or Note to the observer and standard error. The observer
 * outlives a test and its lambdas capture nothing, so they write to static vectors, which each
 * observer test clears first. Such a test sets its observer, captures standard error, logs, takes
 * the captured text and sets the observer back to null, so that later tests start without one.
 */
#include "webview2/base/log.h"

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
  // std::tm counts years from 1900 and months from 0, so month 0 has to print as 01.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(FormatLine(t, "WebView2 could not be created"), "2026/01/05 07:08:09 WebView2 could not be created");
}

TEST(Log, Hex8IsLowerCaseZeroPadded) {
  EXPECT_EQ(Hex8(0x80070002u), "80070002");
  EXPECT_EQ(Hex8(1), "00000001");
  EXPECT_EQ(Hex8(0xABCDEFu), "00abcdef");
}

std::vector<std::string>& observedLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST(Log, TheObserverSeesEachPrintedMessageAfterItsLine) {
  observedLines().clear();
  SetLineObserver([](std::string_view message, LineKind) noexcept { observedLines().emplace_back(message); });
  ::testing::internal::CaptureStderr();
  Println("Result: 80070002");
  Println("second");
  const std::string written = ::testing::internal::GetCapturedStderr();
  SetLineObserver(nullptr);
  // Logged with no observer set: the list compared below must still hold two messages.
  Println("not seen");
  EXPECT_EQ(observedLines(), (std::vector<std::string>{"Result: 80070002", "second"}));
  // Searched for, not compared whole, because the printed line has the date and time before the
  // message.
  EXPECT_NE(written.find("Result: 80070002\n"), std::string::npos);
}

// A note is for the observer (the log file) only; standard error stays as it was.
TEST(Log, ANoteReachesTheObserverAndNotStandardError) {
  observedLines().clear();
  SetLineObserver([](std::string_view message, LineKind) noexcept { observedLines().emplace_back(message); });
  ::testing::internal::CaptureStderr();
  Note("WebView2 runtime 120.0.2210.91");
  Println("printed");
  const std::string written = ::testing::internal::GetCapturedStderr();
  SetLineObserver(nullptr);
  Note("not seen");
  EXPECT_EQ(observedLines(), (std::vector<std::string>{"WebView2 runtime 120.0.2210.91", "printed"}));
  EXPECT_TRUE(tarnwick::testing::IsSingleLogLine(written, "printed")) << written;
}

// The kind travels with the line from its writer: the log file limits lines
// by it, not by their words.
TEST(Log, TheObserverSeesEachLinesKind) {
  static std::vector<LineKind> kinds;
  kinds.clear();
  SetLineObserver([](std::string_view, LineKind kind) noexcept { kinds.push_back(kind); });
  ::testing::internal::CaptureStderr();
  Println("the program's own");
  Println("invalid RPC message: anything", LineKind::PageCaused);
  Note("a note");
  ::testing::internal::GetCapturedStderr();
  SetLineObserver(nullptr);
  EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::Program, LineKind::PageCaused, LineKind::Program}));
}

}  // namespace
}  // namespace webview2::log
