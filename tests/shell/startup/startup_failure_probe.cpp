// A GUI program that fails its start-up the way the shell does, through the
// same logger and the same box: the embedding's loader answer (marked as a
// runtime that is not installed, as the embedding marks it) wrapped in the
// start-up's fatal error, or an error of the browser on its own.

#include <cstring>

#include "shell/startup/startup_failure_box.h"
#include "webview2/base/error.h"

int main(int argc, char** argv) {
  using webview2::Error;
  const char* failure = argc > 1 ? argv[1] : "";
  if (std::strcmp(failure, "runtime-missing") == 0) {
    tarnwick::exitWithStartupFailure(
        Error("WebView2 could not be created",
              Error::HResult("Result: 80070002", 0x80070002u).Marked(webview2::Mark::RuntimeMissing)));
  }
  if (std::strcmp(failure, "environment") == 0) {
    tarnwick::exitWithStartupFailure(Error::HResult("Creating environment failed with 80004005", 0x80004005u));
  }
  return 3;  // unknown failure asked for: not a start-up failure
}
