#pragma once

// What a user is told when start-up fails. The log line is for launchers and
// support; the person who double-clicked the program needs a sentence, and
// when the WebView2 runtime is missing, what to install.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Loader results that mean no WebView2 runtime is installed: the installed-
// runtime lookup found no registry entry or no runtime folder.
bool isRuntimeMissingResult(std::uint32_t result) noexcept;

// The HRESULT in a line that carries one as its last eight hexadecimal digits
// after `prefix` ("Result: 80070002"), or none when the line has another shape.
std::optional<std::uint32_t> resultAfter(std::string_view line, std::string_view prefix) noexcept;

// Follows the log lines of one start-up and words the box for its fatal line.
// Only the loader's lines are kept: they explain a later "WebView2 could not
// be created", which names no cause itself.
class StartupFailureReport {
 public:
  void Observe(std::string_view line);

  bool RuntimeMissing(std::string_view fatal_line) const;

  // The text of the box for the fatal line.
  std::string Text(std::string_view fatal_line) const;

 private:
  std::string loader_line_;  // the last "Result: …" or "Error calling Webview2Loader: …"
};

inline constexpr std::string_view kFailureBoxTitle = "Tarnwick";

}  // namespace tarnwick
