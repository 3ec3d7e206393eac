/*
 * Copies the program's log lines into a capped file on disk. startLogFile sets up a file store and
 * the capped log that works through it, then registers CopyLine as the observer of logged lines.
 * CopyLine stamps and sanitises a line, asks the page-line limit whether to keep it, and hands it
 * to the capped log, which opens, appends and rotates by calling WindowsLogStore. Store, log and
 * limit sit in one global, and both functions take its lock before touching them.
 */
#include "shell/reports/log_file.h"

#include <windows.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "shell/reports/log_rate_limit.h"
#include "shell/reports/log_rotation.h"
#include "shell/reports/log_sanitise.h"
#include "shell/startup/profile.h"
#include "webview2/base/scope_exit.h"
#include "webview2/base/log.h"
#include "webview2/base/handle.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

class WindowsLogStore final : public LogStore {
 public:
  WindowsLogStore(std::u16string current, std::u16string predecessor)
      : current_(std::move(current)), predecessor_(std::move(predecessor)) {}
  ~WindowsLogStore() override { Close(); }

  // `size` is set only on success. The caller weighs it against the cap, so a file whose length
  // cannot be read is closed again and counts as not opened.
  bool Open(std::uint64_t& size) noexcept override {
    Close();
    // Appends only, so several writers (a second Tarnwick on its way out)
    // never overwrite each other; readers and the rotation may go on while
    // it is open.
    file_.reset(::CreateFileW(webview2::w32::Wide(current_), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) return false;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file_.get(), &length)) {
      Close();
      return false;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
  }

  bool Append(std::string_view bytes) noexcept override {
    while (!bytes.empty()) {
      DWORD written = 0;
      // WriteFile takes a 32-bit count, so the bytes go in pieces of at most 64 KiB: 150000 bytes
      // become 65536, 65536 and 18928.
      const DWORD chunk = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
      // A write that succeeds with nothing written also counts as failure, since retrying it could
      // loop forever.
      if (!::WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr) || written == 0) return false;
      bytes.remove_prefix(written);
    }
    return true;
  }

  void Close() noexcept override { file_.reset(); }

  bool MoveToPredecessor() noexcept override {
    return ::MoveFileExW(webview2::w32::Wide(current_), webview2::w32::Wide(predecessor_), MOVEFILE_REPLACE_EXISTING) !=
           0;
  }

 private:
  std::u16string current_;
  std::u16string predecessor_;
  webview2::w32::UniqueHandle file_;
};

// One log for the process, written under a lock: lines come from the window's
// thread and from the runtime's callbacks alike.
struct LogFile {
  SRWLOCK lock = SRWLOCK_INIT;
  // Declared before `log`, which keeps a reference to it and closes it when destroyed: members die
  // in reverse order, so the store outlives the log.
  std::optional<WindowsLogStore> store;
  std::optional<CappedLog> log;
  PageLineLimit page_lines;
};
LogFile log_file;

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

void CopyLine(std::string_view message, webview2::log::LineKind kind) noexcept {
  try {
    const std::tm now = LocalNow();
    // Formatting and sanitising come before the lock, so other threads wait only for the file
    // work.
    std::string line = SanitiseLogLine(webview2::log::FormatLine(now, message));
    line.push_back('\n');
    const bool page_caused = kind == webview2::log::LineKind::PageCaused;
    ::AcquireSRWLockExclusive(&log_file.lock);
    ScopeExit release([]() noexcept { ::ReleaseSRWLockExclusive(&log_file.lock); });
    if (!log_file.log) return;
    // The clock is read under the lock, so Admit sees times in order; an earlier time than the
    // minute's start would wrap its unsigned subtraction and end the minute at once.
    const PageLineLimit::Decision decision = log_file.page_lines.Admit(page_caused, ::GetTickCount64());
    if (decision.dropped_before != 0) {
      log_file.log->Write(webview2::log::FormatLine(now, DroppedPageLinesNote(decision.dropped_before)) + "\n");
    }
    if (decision.keep) log_file.log->Write(line);
  } catch (...) {
    // Out of memory while formatting: the file misses the line, standard error has it.
  }
}

}  // namespace

webview2::Result<std::string> logFolder() {
  auto [profile, error] = desktopProfileDir();
  if (error) return {"", error};
  // The profile is the product folder's WebView2: the logs are its sibling.
  const std::size_t slash = profile.find_last_of('\\');
  // A profile ending in `\Tarnwick\WebView2` gives `\Tarnwick\logs`.
  return {profile.substr(0, slash) + "\\logs", {}};
}

webview2::Error startLogFile(const std::string& folder, LogRole role, std::uint64_t cap) noexcept {
  try {
    auto current = webview2::w32::StringToUtf16(folder + "\\tarnwick.log");
    auto predecessor = webview2::w32::StringToUtf16(folder + "\\tarnwick.log.1");
    if (!current || !predecessor) return webview2::Error("the log folder's path contains a NUL character");
    // A failure is held until the end, so the log is set up regardless.
    webview2::Error made = createProfileDir(folder);
    ::AcquireSRWLockExclusive(&log_file.lock);
    // The old log goes first, because its destructor still calls into the store replaced next.
    log_file.log.reset();
    log_file.store.emplace(std::move(*current), std::move(*predecessor));
    log_file.log.emplace(*log_file.store, cap, role);
    ::ReleaseSRWLockExclusive(&log_file.lock);
    webview2::log::SetLineObserver(&CopyLine);
    if (made) return webview2::Error("the log file stays unwritten: " + made.message(), made);
    return {};
  } catch (...) {
    return webview2::Error("the log file could not be set up: out of memory");
  }
}

}  // namespace tarnwick
