#pragma once

// What an earlier start left of an update's install, read at the next start:
// the installer's exit code and what it means, and how often one version has
// failed (a second failure stops the tries for it). Portable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updates/update_version.h"

namespace tarnwick {

// Windows Installer's exit codes that say the install is done.
constexpr bool installSucceeded(std::uint32_t code) noexcept {
  return code == 0 || code == 3010;
}
// 1618: another install was running; not the update's fault, so not a try.
constexpr bool installMeansLater(std::uint32_t code) noexcept {
  return code == 1618;
}

// The meaning of a Windows Installer exit code, for the log ("another
// installation is already in progress").
std::string_view describeInstallerCode(std::uint32_t code) noexcept;

// The exit code a verbose Windows Installer log (`/l*v`) ends with, in the
// ANSI or UTF-16LE form it may be written in; nothing when it has none (a log
// cut short by a crash or a power cut).
std::optional<std::uint32_t> installerCodeFromLog(std::string_view log);

// The record of an update's installs: the version, the installer's process
// while one may run (0 once its end was read), and how many installs of that
// version were started. Written just before the program exits for an install.
struct PendingInstall {
  Version version;
  std::uint32_t process_id = 0;
  std::uint32_t tries = 1;
};
inline constexpr std::uint32_t kMaxInstallTries = 2;

std::string formatPendingInstall(const PendingInstall& pending);
// Strictly what formatPendingInstall writes; anything else is no record.
std::optional<PendingInstall> parsePendingInstall(std::string_view text);

std::string versionText(const Version& version);

}  // namespace tarnwick
