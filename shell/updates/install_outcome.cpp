/*
 * Turns a Windows Installer log into an exit code and its meaning, and turns the pending-install
 * record into text and back. Log reading is lenient: it takes the digits after the last marker and
 * ignores what follows them. Record reading is strict: version, process id and tries separated by
 * single spaces, closed by a newline. formatPendingInstall and parsePendingInstall have to change
 * together, since a record in another layout reads as none.
 */
#include "shell/updates/install_outcome.h"

#include <charconv>

namespace tarnwick {
namespace {

std::optional<std::uint32_t> numberAt(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text is fine here, so "1603\r\n" gives 1603. No digits, or a number beyond 32 bits,
  // gives nothing.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The number after the last `marker` in `log`.
std::optional<std::uint32_t> lastNumberAfter(std::string_view log, std::string_view marker) {
  // The search runs from the end because the last marker states the final result. If no number
  // follows it, earlier markers are not tried.
  const std::size_t at = log.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return numberAt(log.substr(at + marker.size()));
}

// A strict unsigned decimal with no leading zero (but "0").
std::optional<std::uint32_t> strictNumber(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits must fill the whole text: "12x" and "4294967296" (one past the 32-bit range) are
  // both refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view describeInstallerCode(std::uint32_t code) noexcept {
  switch (code) {
    case 0: return "the installation succeeded";
    case 1602: return "the installation was cancelled";
    case 1603: return "a fatal error occurred during installation";
    case 1618: return "another installation is already in progress: it is tried later";
    case 1619: return "the installation package could not be opened";
    case 1620: return "the installation package is not a valid package";
    case 1625: return "the installation is forbidden by system policy";
    case 1633: return "the package is not for this platform";
    case 1638: return "another version of the product is already installed";
    case 1641: return "the installer started a restart of the computer";
    case 3010: return "the installation succeeded and needs a restart";
    default: return "the installer failed";
  }
}

std::optional<std::uint32_t> installerCodeFromLog(std::string_view log) {
  // A UTF-16LE log (it starts with FF FE) read as its ASCII bytes: the lines
  // looked for are ASCII.
  std::string narrow;
  if (log.size() >= 2 && static_cast<unsigned char>(log[0]) == 0xFF && static_cast<unsigned char>(log[1]) == 0xFE) {
    for (std::size_t i = 2; i + 1 < log.size(); i += 2) {
      // A unit with a non-zero high byte becomes '?', so it cannot pass for the ASCII letter in
      // its low byte. An odd byte at the end is dropped.
      narrow.push_back(log[i + 1] == 0 ? log[i] : '?');
    }
    // The view now points into `narrow`, which is declared outside this block so that it outlives
    // the searches below.
    log = narrow;
  }
  if (auto code = lastNumberAfter(log, "MainEngineThread is returning ")) return code;
  return lastNumberAfter(log, "Installation success or error status: ");
}

std::string versionText(const Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

std::string formatPendingInstall(const PendingInstall& pending) {
  return versionText(pending.version) + " " + std::to_string(pending.process_id) + " " + std::to_string(pending.tries) +
         "\n";
}

std::optional<PendingInstall> parsePendingInstall(std::string_view text) {
  // The newline is written last, so a record without it may be incomplete and is refused.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  const std::size_t first = text.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto version = parseVersion(text.substr(0, first));
  // For "1.4.2 5120 1\n" the spaces are at 5 and 10, so the process is the 4 characters from 6 and
  // the tries start at 11. A third space would land in the tries and fail there.
  const auto process = strictNumber(text.substr(first + 1, second - first - 1));
  const auto tries = strictNumber(text.substr(second + 1));
  if (!version || !process || !tries || *tries == 0 || *tries > kMaxInstallTries) return std::nullopt;
  return PendingInstall{*version, *process, *tries};
}

}  // namespace tarnwick
