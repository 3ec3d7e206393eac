#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick {

// The file system under a log of capped size, as the log needs it. Every
// operation says whether it worked; none may throw.
class LogStore {
 public:
  virtual ~LogStore() = default;
  // Opens the current file for appending, creating it when missing; `size`
  // gets its length.
  virtual bool Open(std::uint64_t& size) noexcept = 0;
  virtual bool Append(std::string_view bytes) noexcept = 0;
  virtual void Close() noexcept = 0;
  // The closed current file becomes the one predecessor, replacing it.
  virtual bool MoveToPredecessor() noexcept = 0;
};

// Whether a process may move the log to its predecessor. One process owns
// the log, the instance that holds the profile; a later start on its way out
// (handing over to it) is a guest that only appends. A guest that rotated
// would move the file under the owner, which would go on writing to it under
// the predecessor's name and, at its own next rotation, replace it: a whole
// generation of the log gone.
enum class LogRole { Owner, Guest };

// A log that never grows past `cap` bytes: a line that would take it past the
// cap first moves the file to its predecessor and starts a new one, so the two
// together hold at most twice the cap; a guest's line that would take it past
// the cap is left out instead. A failure loses the line and nothing else: the
// next line tries again from the start (open, and rotate if needed), so a log
// that was locked or on a full disk resumes by itself.
class CappedLog {
 public:
  CappedLog(LogStore& store, std::uint64_t cap, LogRole role = LogRole::Owner)
      : store_(store), cap_(cap < 2 ? 2 : cap), role_(role) {}
  CappedLog(const CappedLog&) = delete;
  CappedLog& operator=(const CappedLog&) = delete;
  ~CappedLog() { Close(); }

  // `line` ends with its line feed. A line longer than the cap is cut to it
  // (keeping its line feed). False when the line was not written.
  bool Write(std::string_view line) noexcept;
  void Close() noexcept;

 private:
  bool Reopen() noexcept;

  LogStore& store_;
  std::uint64_t cap_;
  LogRole role_;
  std::uint64_t size_ = 0;
  bool open_ = false;
};

}  // namespace tarnwick
