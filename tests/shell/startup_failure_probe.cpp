// A GUI program that fails its start-up the way the shell does, through the
// same logger and the same box: the embedding's loader line, then the shell's
// fatal line; or a fatal line raised inside the library.

#include <cstring>

#include "shell/startup_failure_box.h"
#include "webview2/log.h"

int main(int argc, char** argv) {
  tarnwick::showStartupFailures();
  const char* failure = argc > 1 ? argv[1] : "";
  if (std::strcmp(failure, "runtime-missing") == 0) {
    webview2::log::Println("Result: " + webview2::log::Hex8(0x80070002u));
    webview2::log::Fatal("WebView2 could not be created");
  }
  if (std::strcmp(failure, "environment") == 0) {
    webview2::log::Fatal("Creating environment failed with " + webview2::log::Hex8(0x80004005u));
  }
  return 3;  // unknown failure asked for: not a start-up failure
}
