#pragma once

// Applying a verified update, never in the user's way: at close the program
// hands the install to a launcher, a copy of itself in the updates folder
// (none of the installed files), which runs Windows Installer on it (per
// user, silent, a log beside it) and outlives the program, which then exits
// at once. While the launcher holds its named mutex, a start of Tarnwick asks
// it to start the installed program once the install has ended, and exits at
// once too; the next start reads how the install ended.

#include <optional>
#include <string>
#include <string_view>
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

// A small file whole, or nothing (absent, unreadable or over `max_bytes`).
std::optional<std::string> readSmallFile(const std::wstring& path, std::size_t max_bytes);
// Written beside, then renamed over: the file is whole or as it was.
bool writeWholeFile(const std::wstring& path, std::string_view text);

// The install record as it is, or nothing.
std::optional<PendingInstall> readInstallRecord();

// Whether `version` may still be installed (fewer than kMaxInstallTries
// installs of it failed).
bool installTriesLeft(const Version& version);

// Hands the install of `version` to the launcher; `relaunch_link`, when
// given, is a tarnwick: link the installer's last step opens with the new
// version; `start_after` has the launcher start the installed program once
// the install ended, however it ended, with `start_link` (a start that chose
// to install first). False when nothing was started (the program then simply
// exits, or starts, as usual).
bool startInstall(const Version& version, const std::string& relaunch_link, bool start_after = false,
                  const std::string& start_link = {}) noexcept;

// The argument that makes a start the launcher:
// `--install-update <major.minor.patch> <0|1: start after> <the starter's
// process id> [<relaunch link>]`.
inline constexpr char kInstallUpdateArgument[] = "--install-update";
// The launcher's whole life: records the install, runs msiexec, waits for
// it, then starts the installed program when a start asked for that. Its
// exit status is the installer's.
int runUpdateInstall(const std::vector<std::string>& arguments) noexcept;

// Whether a launcher's install runs now (its mutex is held). Cheap enough
// for the first thing a start does.
bool updateInstallRunning() noexcept;
// A start during the install: the launcher starts the installed program
// with `link` once the install has ended.
void startAfterUpdateInstall(const std::string& link) noexcept;

// What a start does about an earlier start's install.
enum class InstallAtStart {
  None,     // nothing pending: start as usual
  Running,  // an installer runs without its launcher: this start ends
};
// Logs how the last install ended (its code and meaning) and counts a failed
// try; answers whether an installer still runs.
InstallAtStart readInstallAtStart(const Version& own) noexcept;

}  // namespace tarnwick
