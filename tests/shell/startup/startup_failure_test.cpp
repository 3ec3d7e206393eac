/*
 * Checks how a start-up error is turned into the text of the failure box. Each row builds an
 * Error, often one wrapped in another, and hands it to runtimeMissing for the verdict and to
 * failureBoxText for the wording. The two must agree: advice to install appears only where the
 * runtime is reported missing. No window is opened, so the rules can be tested without starting a
 * process.
 */
#include "shell/startup/startup_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

// The error a start-up ended with, the errors it wraps being the lines that
// led to it, and the box they lead to: decided by the embedding's mark, never
// by reading the lines or guessing from the codes.
TEST(StartupFailure, TheEmbeddingsMarkDecidesTheBox) {
  using webview2::Error;
  const auto hresult = [](const char* line, std::uint32_t code) { return Error::HResult(line, code); };
  // Differs from hresult only by the mark. That lets rows share a code and still expect different
  // answers: 0x80070002 counts as missing when marked and as another fault when not.
  const auto missing = [&](const char* line, std::uint32_t code) {
    return hresult(line, code).Marked(webview2::Mark::RuntimeMissing);
  };
  const Error not_created("WebView2 could not be created");
  const struct {
    const char* what;
    // In the rows with two errors the mark sits on the inner one, so runtimeMissing has to look
    // through the wrapping. The environment row has it on the outermost error.
    Error error;
    bool runtime_missing;
    std::vector<std::string_view> text_has;
  } cases[] = {
      {"no runtime",
       Error("WebView2 could not be created", missing("Result: 80070002", 0x80070002u)),
       true,
       {"Microsoft Edge WebView2 Runtime", "not installed", "https://developer.microsoft.com/microsoft-edge/webview2/",
        "start Tarnwick again"}},
      {"runtime folder gone",
       Error("WebView2 could not be created", missing("Result: 80070003", 0x80070003u)),
       true,
       {"WebView2 Runtime"}},
      {"environment reports no runtime",
       missing("Creating environment failed with 80070002", 0x80070002u),
       true,
       {"WebView2 Runtime"}},
      {"access denied is another fault",
       Error("WebView2 could not be created", hresult("Result: 80070005", 0x80070005u)),
       false,
       {"Tarnwick could not start.", "WebView2 could not be created", "Result: 80070005"}},
      {"a loader that cannot be loaded",
       Error("WebView2 could not be created",
             Error::Win32(
                 "Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: x -- or from memory: y",
                 126)),
       false,
       {"WebView2 could not be created", "Error calling Webview2Loader: Unable to load"}},
      {"a restart that found no runtime",
       Error("The browser process exited and a new one could not be started", hresult("Result: 80004005", 0x80004005u)),
       false,
       {"The browser process exited and a new one could not be started", "Result: 80004005"}},
      {"profile folder",
       Error("locate desktop profile: the %LocalAppData% Windows gives is not a full path: shared-folder"),
       false,
       {"Tarnwick could not start.",
        "locate desktop profile: the %LocalAppData% Windows gives is not a full path: shared-folder"}},
      {"a line that names a missing file is not the loader's answer",
       Error("Creating controller failed with 80070002"),
       false,
       {"Creating controller failed with 80070002"}},
      {"an unmarked error with the same code is another fault",
       Error("the browser's settings", hresult("80070002: The system cannot find the file specified.", 0x80070002u)),
       false,
       {"the browser's settings"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtimeMissing(c.error), c.runtime_missing) << c.what;
    const std::string text = failureBoxText(c.error);
    // Only parts of the text are compared, so wording around them may change without breaking a
    // row.
    for (auto part : c.text_has) EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
    // The search is for a piece of a word, so "installed" in another fault's text would fail the
    // check too.
    if (!c.runtime_missing) {
      EXPECT_EQ(text.find("install"), std::string::npos) << c.what << ": no advice to install";
    }
  }
  // The one exact comparison: a fixed heading, a blank line, then the message as given, with
  // nothing added after it when no error is wrapped.
  EXPECT_EQ(failureBoxText(Error("create desktop profile: mkdir C:\\x: not a directory")),
            "Tarnwick could not start.\n\ncreate desktop profile: mkdir C:\\x: not a directory");
}

}  // namespace
}  // namespace tarnwick
