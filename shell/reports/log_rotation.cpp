#include "shell/reports/log_rotation.h"

#include <string>

namespace tarnwick {

bool CappedLog::Reopen() noexcept {
  std::uint64_t size = 0;
  if (!store_.Open(size)) return false;
  open_ = true;
  size_ = size;
  return true;
}

bool CappedLog::Write(std::string_view line) noexcept {
  if (line.empty()) return true;
  std::string cut;
  if (line.size() > cap_) {
    try {
      cut.assign(line.substr(0, static_cast<std::size_t>(cap_ - 1)));
      cut.push_back('\n');
    } catch (...) {
      return false;
    }
    line = cut;
  }
  if (!open_ && !Reopen()) return false;
  if (size_ > 0 && size_ + line.size() > cap_) {
    if (role_ == LogRole::Guest) return false;
    store_.Close();
    open_ = false;
    // A predecessor that cannot be replaced (held open by a reader) leaves
    // the full file as it is: writing on would break the cap.
    if (!store_.MoveToPredecessor()) return false;
    if (!Reopen()) return false;
    // Someone else wrote a new file meanwhile, or the move did not empty it.
    if (size_ + line.size() > cap_) {
      Close();
      return false;
    }
  }
  if (!store_.Append(line)) {
    // Part of it may be on disk: the size is read again on the next open.
    Close();
    return false;
  }
  size_ += line.size();
  return true;
}

void CappedLog::Close() noexcept {
  if (open_) store_.Close();
  open_ = false;
}

}  // namespace tarnwick
