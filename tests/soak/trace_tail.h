#pragma once

// Follows the simulated runtime's trace file while a long session writes it:
// each call hands over the lines written since the last one, and the file is
// emptied once everything in it has been read, so it never grows large. The
// simulator appends, so its next line lands at the start again.

#include <windows.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace soak {

class TraceTail {
 public:
  // Creates (or empties) the file at `path`.
  explicit TraceTail(std::wstring path);
  ~TraceTail();
  TraceTail(const TraceTail&) = delete;
  TraceTail& operator=(const TraceTail&) = delete;

  const std::wstring& path() const { return path_; }
  bool opened() const { return file_ != INVALID_HANDLE_VALUE; }

  // Hands every complete line written since the last call to `line`. False,
  // with `error` set, when the file cannot be read or a line is not JSON.
  bool Read(const std::function<void(const nlohmann::json&)>& line, std::string& error);

 private:
  std::wstring path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::uint64_t offset_ = 0;
  std::string partial_;
  std::string chunk_;
};

}  // namespace soak
