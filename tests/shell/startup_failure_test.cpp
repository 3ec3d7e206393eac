/*
 * Checks how the lines logged during a start-up decide what the failure box says. A
 * StartupFailureReport is fed the earlier lines one by one through Observe, then asked with the
 * fatal line for its verdict and its text. The fatal line is passed separately and never observed.
 * Below that, resultAfter reads a code out of a line and isRuntimeMissingResult judges it; both
 * are tested on their own first.
 */
#include "shell/startup_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(StartupFailure, ResultsAreReadOnlyAsTheLoggerWritesThem) {
  // A result is the exact prefix followed by eight lower-case hex digits and nothing more. Rows
  // fail for a trailing space, for seven digits, for the letter O in place of a zero and for text
  // before the prefix.
  const struct {
    std::string_view line;
    std::optional<std::uint32_t> result;
  } cases[] = {
      {"Result: 80070002", 0x80070002u},
      {"Result: 00000001", 1u},
      {"Result: 80070002 ", std::nullopt},
      {"Result: 8007002", std::nullopt},
      {"Result: 80O70002", std::nullopt},
      {"Result: 8007000A", std::nullopt},  // "%08x" never writes upper case
      {"result: 80070002", std::nullopt},
      {"Warning: Result: 80070002", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resultAfter(c.line, "Result: "), c.result) << c.line;
}

TEST(StartupFailure, OnlyNotFoundResultsMeanTheRuntimeIsMissing) {
  // These are the Win32 errors 2 and 3, file and path not found, in their HRESULT form. The bare 2
  // in the list below is refused, so the whole value counts and not just its low half.
  EXPECT_TRUE(isRuntimeMissingResult(0x80070002u));
  EXPECT_TRUE(isRuntimeMissingResult(0x80070003u));
  for (std::uint32_t other : {0u, 1u, 2u, 0x80070005u, 0x80004005u, 0x8007007Eu, 0x80070490u}) {
    EXPECT_FALSE(isRuntimeMissingResult(other)) << std::hex << other;
  }
}

// The lines of one start-up as the embedding and the shell log them, and the
// box they lead to.
TEST(StartupFailure, TheLinesBeforeTheFatalOneDecideTheBox) {
  // The code counts only in the right line: "Creating environment failed with 80070002" means a
  // missing runtime, while the same code after "Creating controller failed with" does not. With
  // two results the later one wins, so 80070002 followed by 80004005 is another fault.
  const struct {
    const char* what;
    std::vector<std::string_view> lines;
    std::string_view fatal;
    bool runtime_missing;
    std::vector<std::string_view> text_has;
  } cases[] = {
      {"no runtime", {"Result: 80070002"}, "WebView2 could not be created", true,
       {"Microsoft Edge WebView2 Runtime", "not installed", "https://developer.microsoft.com/microsoft-edge/webview2/",
        "start Tarnwick again"}},
      {"runtime folder gone", {"Result: 80070003"}, "WebView2 could not be created", true, {"WebView2 Runtime"}},
      {"environment reports no runtime", {}, "Creating environment failed with 80070002", true,
       {"WebView2 Runtime"}},
      {"a warning between does not hide the loader's answer",
       {"Result: 80070002", "Warning: CoInitializeEx call failed: E=80010106"},
       "WebView2 could not be created", true, {"WebView2 Runtime"}},
      {"access denied is another fault", {"Result: 80070005"}, "WebView2 could not be created", false,
       {"Tarnwick could not start.", "WebView2 could not be created", "Result: 80070005"}},
      {"a loader that cannot be loaded",
       {"Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: x -- or from memory: y"},
       "WebView2 could not be created", false,
       {"WebView2 could not be created", "Error calling Webview2Loader: Unable to load"}},
      {"the latest loader line counts", {"Result: 80070002", "Result: 80004005"}, "WebView2 could not be created",
       false, {"Result: 80004005"}},
      {"profile folder", {}, "locate desktop profile: %LocalAppData% is not defined", false,
       {"Tarnwick could not start.", "locate desktop profile: %LocalAppData% is not defined"}},
      {"controller", {}, "Creating controller failed with 80070002", false,
       {"Creating controller failed with 80070002"}},
      {"a line that only looks like a result", {"Result: 80070002 retried"}, "WebView2 could not be created",
       false, {"Result: 80070002 retried"}},
  };
  for (const auto& c : cases) {
    // A new report for each row, because observed lines stay with the object and would change the
    // next row's answer.
    StartupFailureReport report;
    // Order matters here, as the latest result is the one that counts.
    for (auto line : c.lines) report.Observe(line);
    EXPECT_EQ(report.RuntimeMissing(c.fatal), c.runtime_missing) << c.what;
    // Asked after the verdict on the same report and with the same fatal line, so the two answers
    // can be held against each other.
    const std::string text = report.Text(c.fatal);
    for (auto part : c.text_has) EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
    // "install" is also part of "installed", so any mention of installing fails a row that has
    // another cause.
    if (!c.runtime_missing) {
      EXPECT_EQ(text.find("install"), std::string::npos) << c.what << ": no advice to install";
    }
  }
}

// The box repeats an observed line only where it bears on the failure. A loader result such as
// "Result: 80070005" is shown, as the table above expects, but a warning is left out.
TEST(StartupFailure, UnrelatedLinesAreNotRepeatedInTheBox) {
  StartupFailureReport report;
  report.Observe("Warning: CoInitializeEx call failed: E=80010106");
  // The whole text is compared, since a search for parts would not notice an extra line.
  EXPECT_EQ(report.Text("create desktop profile: mkdir C:\\x: not a directory"),
            "Tarnwick could not start.\n\ncreate desktop profile: mkdir C:\\x: not a directory");
}

}  // namespace
}  // namespace tarnwick
