#pragma once

// Applying a verified update, never in the user's way: at close the program
// starts Windows Installer on it (per user, silent, a log beside it) so that
// the install outlives the program, which then exits at once; the next start
// reads how the install ended.

#include <optional>
#include <string>
#include <vector>

#include "shell/updates/install_outcome.h"
#include "shell/updates/update_version.h"

namespace tarnwick {

// The updates folder's files for one version.
struct UpdateFiles {
  std::wstring folder;   // %LocalAppData%\Dorvenmoor\Tarnwick\updates
  std::wstring package;  // <folder>\Tarnwick-<version>.msi
  std::wstring partial;  // <folder>\Tarnwick-<version>.msi.partial
  std::wstring log;      // <folder>\Tarnwick-<version>.install.log
  std::wstring record;   // <folder>\install: the PendingInstall record
};
std::optional<UpdateFiles> updateFiles(const Version& version);
std::optional<std::wstring> updatesFolder();

// The install record as it is, or nothing.
std::optional<PendingInstall> readInstallRecord();

// Whether `version` may still be installed (fewer than kMaxInstallTries
// installs of it failed).
bool installTriesLeft(const Version& version);

// Starts `msiexec /i <package> /qn /l*v <log>` detached from this process;
// `relaunch_link`, when given, is a tarnwick: link the installer's last step
// opens with the new version. Records the install first. False when nothing
// was started (the program then simply exits as usual).
bool startInstall(const Version& version, const std::string& relaunch_link) noexcept;

// What a start does about an earlier start's install.
enum class InstallAtStart {
  None,     // nothing pending: start as usual
  Running,  // an install runs now: this start ends (the files are being replaced)
};
// Logs how the last install ended (its code and meaning) and counts a failed
// try; answers whether one runs now. While one runs, a copy of this program
// in the updates folder (none of the installed files) waits for the
// installer and then starts the installed program with `link`, if any.
InstallAtStart readInstallAtStart(const Version& own, const std::string& link) noexcept;

// The argument that makes a start the waiting copy: `--after-update-install <process id> [<link>]`.
inline constexpr char kAfterInstallArgument[] = "--after-update-install";
// The waiting copy's whole life: waits for that installer (at most half an
// hour), then starts the installed Tarnwick with the link. Its exit status.
int waitForInstallThenStart(const std::vector<std::string>& arguments) noexcept;

}  // namespace tarnwick
