#pragma once

// The updater: on a thread of its own, a minute after start and then every
// six hours or so, it fetches the signed update record, judges it, downloads
// the installer it names into the updates folder and checks it (size,
// SHA-256, Authenticode signer). A verified update waits for the close.

#include <memory>
#include <optional>
#include <string>

#include "shell/updates/update_crypto_windows.h"
#include "shell/updates/update_functions.h"
#include "shell/updates/update_record.h"
#include "shell/updates/update_schedule.h"
#include "shell/updates/update_version.h"

namespace tarnwick {

struct UpdaterSettings {
  std::string record_url;  // update.json; its signature is <record_url>.sig
  P256PublicKey key{};     // the key that signs records
  std::string signer;      // the installer's pinned signer (empty: any trusted)
  Version own;             // this program's version
  std::uint32_t first_check_ms = kFirstUpdateCheckMs;
};

// One check as the updater's thread makes it, on the caller's thread, with
// the lines it would log: for tests of the whole check.
UpdateStatus checkForUpdateOnce(const UpdaterSettings& settings) noexcept;

// At a start before the window: installs an update kept when the session
// ended, once its record, the package's size and SHA-256 and its signer are
// judged again; the launcher then starts the installed program with `link`.
// True when the install was started (this start then ends).
bool installKeptUpdate(const UpdaterSettings& settings, const std::string& link) noexcept;

class Updater {
 public:
  Updater();
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Called on the window thread: a timer of its loop makes the updater's
  // thread when the first check is due; every decision (policy, installed
  // copy) is taken on that thread.
  void Start(UpdaterSettings settings) noexcept;
  UpdateStatus Status() const noexcept;
  // At close: stops the checks and, when an update is verified and may still
  // be tried, starts its install (with `relaunch_link` for the installer's
  // last step). True when an install was started.
  bool InstallOnClose(const std::string& relaunch_link) noexcept;
  // When the session ends (the process is ended without a close): keeps a
  // verified update's signed record for the next start.
  void KeepForNextStart() noexcept;

  struct Shared;

 private:
  std::optional<UpdateOffer> stopAndTakeReady() noexcept;
  std::shared_ptr<Shared> shared_;
};

// What a build without updates (no record key) has instead: the same calls,
// inline and doing nothing, so that none of the updater is linked into it.
struct NoUpdater {
  void Start(const UpdaterSettings&) noexcept {}
  UpdateStatus Status() const noexcept { return {}; }
  bool InstallOnClose(const std::string&) noexcept { return false; }
  void KeepForNextStart() noexcept {}
};

}  // namespace tarnwick
