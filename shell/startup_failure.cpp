#include "shell/startup_failure.h"

namespace tarnwick {
namespace {

constexpr std::string_view kLoaderResult = "Result: ";
constexpr std::string_view kLoaderError = "Error calling Webview2Loader: ";
constexpr std::string_view kEnvironmentFailed = "Creating environment failed with ";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isRuntimeMissingResult(std::uint32_t result) noexcept {
  // HRESULTs of ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND: what the lookup
  // answers when the runtime's registry key or its folder is absent. Anything
  // else (access denied, a broken profile folder) is a different fault, and
  // telling that user to install the runtime would send them the wrong way.
  return result == 0x80070002u || result == 0x80070003u;
}

std::optional<std::uint32_t> resultAfter(std::string_view line, std::string_view prefix) noexcept {
  if (!startsWith(line, prefix)) return std::nullopt;
  std::string_view digits = line.substr(prefix.size());
  if (digits.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;  // "%08x" writes lower case only
    }
    value = value << 4 | digit;
  }
  return value;
}

void StartupFailureReport::Observe(std::string_view line) {
  if (startsWith(line, kLoaderResult) || startsWith(line, kLoaderError)) loader_line_.assign(line);
}

bool StartupFailureReport::RuntimeMissing(std::string_view fatal_line) const {
  for (auto result : {resultAfter(loader_line_, kLoaderResult), resultAfter(fatal_line, kEnvironmentFailed)}) {
    if (result && isRuntimeMissingResult(*result)) return true;
  }
  return false;
}

std::string StartupFailureReport::Text(std::string_view fatal_line) const {
  if (RuntimeMissing(fatal_line)) {
    return "Tarnwick needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
           "computer.\n\n"
           "Download the Evergreen WebView2 Runtime from Microsoft at "
           "https://developer.microsoft.com/microsoft-edge/webview2/ (or ask your administrator to "
           "install it), then start Tarnwick again.";
  }
  std::string text = "Tarnwick could not start.\n\n";
  text.append(fatal_line);
  if (!loader_line_.empty()) {
    text.append("\n");
    text.append(loader_line_);
  }
  return text;
}

}  // namespace tarnwick
