#include "shell/updates/updater_windows.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <algorithm>
#include <vector>

#include "shell/startup/profile.h"
#include "shell/policy/policy.h"
#include "shell/updates/app_page.h"
#include "shell/updates/install_outcome.h"
#include "shell/updates/update_gate_windows.h"
#include "shell/updates/update_http_windows.h"
#include "shell/updates/update_install_windows.h"
#include "shell/updates/update_record.h"
#include "shell/updates/update_system_windows.h"
#include "shell/updates/update_trust_windows.h"
#include "webview2/base/handle.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {

using webview2::Error;
using webview2::w32::UniqueHandle;

struct Updater::Shared {
  UpdaterSettings settings;
  UniqueHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  mutable std::mutex mutex;
  UpdateStatus status;
  std::optional<UpdateOffer> ready;  // verified and waiting for the close
  std::string ready_record;          // its record and signature, as fetched
  std::string ready_signature;
  std::vector<std::string> logged;  // each refusal once

  bool stopped() const noexcept { return ::WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0; }
  void set(const char* state, const std::string& version) {
    const std::lock_guard lock(mutex);
    status.state = state;
    status.version = version;
  }
  void logOnce(const std::string& line) {
    {
      const std::lock_guard lock(mutex);
      if (std::find(logged.begin(), logged.end(), line) != logged.end()) return;
      logged.push_back(line);
    }
    webview2::log::Println(line);
  }
};

namespace {

std::uint32_t randomBits() noexcept {
  std::uint32_t bits = ::GetTickCount();
  if (updateSystemCalls() != nullptr) {
    systemCalls().BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof(bits),
                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  }
  return bits;
}

// The file's size and SHA-256 against the record's.
bool matchesOffer(const std::wstring& path, const UpdateOffer& offer) {
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) != offer.size) return false;
  Sha256 hash;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
    if (got == 0) break;
    if (!hash.Add(std::span<const std::uint8_t>(buffer.data(), got))) return false;
  }
  const auto [digest, error] = hash.Finish();
  return !error && digest == offer.sha256;
}

// Whether the package in the updates folder is still what the record and
// the pin vouch for: the folder is the user's, and a file kept there may have
// been changed since it was checked.
Error checkPackage(const std::wstring& package, const UpdateOffer& offer, const std::string& signer) {
  if (!matchesOffer(package, offer)) return Error("the download does not match its record");
  return checkInstallerSigner(package, signer);
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

RecordJudgement judge(const UpdaterSettings& settings, const std::string& record, const std::string& signature) {
  return judgeUpdateRecord(
      bytesOf(record), bytesOf(signature), settings.own,
      [&settings](std::span<const std::uint8_t> message, const P256Signature& rs) {
        return verifyP256(settings.key, message, rs);
      },
      appPage);
}

// The record of a verified update kept when the session ended, for the next start.
std::optional<std::wstring> keptRecordPath() {
  auto folder = updatesFolder();
  if (folder) *folder += L"\\kept-update.json";
  return folder;
}

void forgetKeptRecord() {
  if (const auto kept = keptRecordPath()) {
    ::DeleteFileW(kept->c_str());
    ::DeleteFileW((*kept + L".sig").c_str());
  }
}

// Downloads the offer under its partial name; renamed only when its size and
// digest are the record's. Answers why not, or success.
Error download(Updater::Shared& shared, const UpdateOffer& offer, const UpdateFiles& files, const std::string& host) {
  ::DeleteFileW(files.partial.c_str());
  Error error;
  {
    UniqueHandle file(
        ::CreateFileW(files.partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Error("the download could not be written: " + webview2::w32::ErrorText(::GetLastError()));
    Sha256 hash;
    bool full_disk = false;
    error = httpsGet(offer.url, host, offer.size, [&](std::span<const std::uint8_t> piece) {
      if (shared.stopped()) return false;
      DWORD written = 0;
      if (!::WriteFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) ||
          written != piece.size()) {
        full_disk = true;
        return false;
      }
      return hash.Add(piece);
    });
    if (full_disk) error = Error("the download could not be written: " + webview2::w32::ErrorText(::GetLastError()));
    if (!error) {
      const auto [digest, hash_error] = hash.Finish();
      if (hash_error || digest != offer.sha256) error = Error("the download does not match its record");
    }
  }
  if (!error && !matchesOffer(files.partial, offer)) error = Error("the download does not match its record");
  if (!error && !::MoveFileExW(files.partial.c_str(), files.package.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = Error("the download could not be kept: " + webview2::w32::ErrorText(::GetLastError()));
  }
  if (error) ::DeleteFileW(files.partial.c_str());
  return error;
}

void check(Updater::Shared& shared) {
  const UpdaterSettings& settings = shared.settings;
  const auto record_address = httpsAddressOf(settings.record_url);
  if (!record_address) return;
  const std::string& host = record_address->host;
  auto [record, record_error] = httpsGetSmall(settings.record_url, host, kMaxUpdateRecordBytes);
  if (record_error) {
    shared.logOnce("No update record: " + record_error.message());
    return;
  }
  auto [signature, signature_error] = httpsGetSmall(settings.record_url + ".sig", host, kMaxUpdateRecordBytes);
  if (signature_error) {
    shared.logOnce("No update record's signature: " + signature_error.message());
    return;
  }
  const RecordJudgement judged = judge(settings, record, signature);
  if (!judged.offer) {
    // Nothing newer is the usual answer; any other is worth one line.
    if (judged.refusal != RecordRefusal::NotNewer) {
      shared.logOnce("The update record was refused: " + std::string(describe(judged.refusal)));
    }
    return;
  }
  const UpdateOffer& offer = *judged.offer;
  {
    const std::lock_guard lock(shared.mutex);
    if (shared.ready && shared.ready->version >= offer.version) return;
  }
  if (!installTriesLeft(offer.version)) return;
  const auto files = updateFiles(offer.version);
  if (!files) return;
  if (createProfileDir(webview2::w32::Utf16PtrToString(files->folder.c_str()))) return;

  Error refusal;
  if (!matchesOffer(files->package, offer)) {
    shared.set("downloading", offer.version_text);
    refusal = download(shared, offer, *files, host);
  }
  if (!refusal) refusal = checkPackage(files->package, offer, settings.signer);
  if (refusal) {
    ::DeleteFileW(files->package.c_str());
    if (shared.stopped()) return;
    shared.set("failed", offer.version_text);
    shared.logOnce("The update to " + offer.version_text + " was refused: " + refusal.message());
    return;
  }
  {
    const std::lock_guard lock(shared.mutex);
    shared.ready = offer;
    shared.ready_record = std::move(record);
    shared.ready_signature = std::move(signature);
    shared.status.state = "ready";
    shared.status.version = offer.version_text;
  }
  shared.logOnce("The update to " + offer.version_text + " is ready: it is installed when Tarnwick closes");
}

DWORD WINAPI run(void* parameter) {
  std::unique_ptr<std::shared_ptr<Updater::Shared>> owner(static_cast<std::shared_ptr<Updater::Shared>*>(parameter));
  Updater::Shared& shared = **owner;
  // Nothing of the updater happens before its first wait: not even the
  // registry is read while the window is being shown.
  DWORD delay = shared.settings.first_check_ms;
  if (::WaitForSingleObject(shared.stop.get(), delay) != WAIT_TIMEOUT) return 0;
  if (const auto off = updatesOffReason()) {
    webview2::log::Println(*off);
    return 0;
  }
  for (;;) {
    try {
      check(shared);
    } catch (...) {
      // Out of memory: nothing installed, another try later.
    }
    delay = nextUpdateCheckMs(randomBits());
    if (::WaitForSingleObject(shared.stop.get(), delay) != WAIT_TIMEOUT) return 0;
  }
}

}  // namespace

UpdateStatus checkForUpdateOnce(const UpdaterSettings& settings) noexcept {
  try {
    Updater::Shared shared;
    shared.settings = settings;
    check(shared);
    return shared.status;
  } catch (...) {
    return {};
  }
}

namespace {

// The updater waiting for its first check: the thread is made only then, so
// nothing of it (not even a thread, which Wine counts at about 2 MiB of
// private bytes) exists while the program starts and during its first minute.
// One updater per process, started and stopped on the window thread.
std::shared_ptr<Updater::Shared> waiting_updater;
UINT_PTR first_check_timer = 0;

bool startThread(const std::shared_ptr<Updater::Shared>& shared) noexcept {
  try {
    auto* parameter = new std::shared_ptr<Updater::Shared>(shared);
    // A small stack: Wine commits a thread's whole reservation.
    HANDLE thread = ::CreateThread(nullptr, 64 * 1024, run, parameter, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
      delete parameter;
      return false;
    }
    ::CloseHandle(thread);
    return true;
  } catch (...) {
    return false;
  }
}

// WM_TIMER of the window thread's loop: only makes the thread.
void CALLBACK firstCheckDue(HWND, UINT, UINT_PTR timer, DWORD) noexcept {
  ::KillTimer(nullptr, timer);
  if (timer != first_check_timer) return;
  first_check_timer = 0;
  const std::shared_ptr<Updater::Shared> shared = std::move(waiting_updater);
  waiting_updater.reset();
  if (shared && !shared->stopped()) startThread(shared);
}

void stopWaiting() noexcept {
  if (first_check_timer != 0) ::KillTimer(nullptr, first_check_timer);
  first_check_timer = 0;
  waiting_updater.reset();
}

}  // namespace

Updater::Updater() = default;

Updater::~Updater() {
  if (shared_) ::SetEvent(shared_->stop.get());
  stopWaiting();
}

void Updater::Start(UpdaterSettings settings) noexcept {
  try {
    shared_ = std::make_shared<Shared>();
    shared_->settings = std::move(settings);
    if (!shared_->stop) return;
    // The thread's own wait is the first check's delay when no timer can be
    // set (a thread without a message loop, say).
    waiting_updater = shared_;
    first_check_timer = ::SetTimer(nullptr, 0, shared_->settings.first_check_ms, firstCheckDue);
    if (first_check_timer != 0) {
      shared_->settings.first_check_ms = 0;
    } else {
      waiting_updater.reset();
      startThread(shared_);
    }
  } catch (...) {
    shared_.reset();
  }
}

UpdateStatus Updater::Status() const noexcept {
  if (!shared_) return {};
  try {
    const std::lock_guard lock(shared_->mutex);
    return shared_->status;
  } catch (...) {
    return {};
  }
}

std::optional<UpdateOffer> Updater::stopAndTakeReady() noexcept {
  if (!shared_) return std::nullopt;
  ::SetEvent(shared_->stop.get());
  stopWaiting();
  try {
    const std::lock_guard lock(shared_->mutex);
    return shared_->ready;
  } catch (...) {
    return std::nullopt;
  }
}

bool Updater::InstallOnClose(const std::string& relaunch_link) noexcept {
  try {
    const auto ready = stopAndTakeReady();
    const auto files = ready ? updateFiles(ready->version) : std::nullopt;
    if (!files) return false;
    if (const Error changed = checkPackage(files->package, *ready, shared_->settings.signer)) {
      webview2::log::Println("The update to " + ready->version_text + " was refused: " + changed.message());
      ::DeleteFileW(files->package.c_str());
      return false;
    }
    forgetKeptRecord();  // installed now, not at the next start
    return startInstall(ready->version, relaunch_link);
  } catch (...) {
    return false;
  }
}

void Updater::KeepForNextStart() noexcept {
  // Windows Installer is not started while the session ends (the process is
  // ended any moment, and the installer with the session): the signed record
  // is kept, and the next start judges it and the package again.
  try {
    if (!shared_) return;
    std::string record, signature, version;
    {
      const std::lock_guard lock(shared_->mutex);
      if (!shared_->ready) return;
      record = shared_->ready_record;
      signature = shared_->ready_signature;
      version = shared_->ready->version_text;
    }
    const auto kept = keptRecordPath();
    if (!kept || !writeWholeFile(*kept + L".sig", signature) || !writeWholeFile(*kept, record)) return;
    shared_->logOnce("The update to " + version + " is installed at the next start: the session ends");
  } catch (...) {
    // Out of memory: the update is fetched again at the next start.
  }
}

bool installKeptUpdate(const UpdaterSettings& settings, const std::string& link) noexcept {
  try {
    const auto kept = keptRecordPath();
    if (!kept) return false;
    const auto record = readSmallFile(*kept, kMaxUpdateRecordBytes);
    const auto signature = readSmallFile(*kept + L".sig", kMaxUpdateRecordBytes);
    // One try per kept record: a failed install is counted by its own record.
    forgetKeptRecord();
    if (!record || !signature || updatesOffReason()) return false;
    const RecordJudgement judged = judge(settings, *record, *signature);
    if (!judged.offer) {
      if (judged.refusal != RecordRefusal::NotNewer) {
        webview2::log::Println("The kept update record was refused: " + std::string(describe(judged.refusal)));
      }
      return false;
    }
    const UpdateOffer& offer = *judged.offer;
    const auto files = updateFiles(offer.version);
    if (!files || !installTriesLeft(offer.version)) return false;
    if (const Error changed = checkPackage(files->package, offer, settings.signer)) {
      webview2::log::Println("The update to " + offer.version_text + " was refused: " + changed.message());
      ::DeleteFileW(files->package.c_str());
      return false;
    }
    return startInstall(offer.version, std::string(), true, link);
  } catch (...) {
    return false;
  }
}

}  // namespace tarnwick
