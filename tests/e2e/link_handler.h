#pragma once

// The "https" handler of the test's Wine prefix pointed at the link recorder
// (link_recorder.cpp) for as long as the object lives; the earlier command is
// put back afterwards. What the program hands the default browser then lands
// in a file the test reads.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/app_trace.h"

namespace tarnwick::testing {

class LinkHandler {
 public:
  // `record`: the file the recorder appends to (named to the program through
  // TARNWICK_LINK_RECORD).
  explicit LinkHandler(std::wstring record);
  ~LinkHandler();
  LinkHandler(const LinkHandler&) = delete;
  LinkHandler& operator=(const LinkHandler&) = delete;

  bool Installed() const { return installed_; }
  const std::wstring& Recorder() const { return recorder_; }
  const std::wstring& Record() const { return record_; }

  // Waits until no recorder runs any more (the program that starts them must
  // have ended), then the recorded launches, in the order they were written.
  std::vector<Json> Launches() const;

 private:
  std::wstring recorder_;
  std::wstring record_;
  bool installed_ = false;
  std::vector<const wchar_t*> created_;  // keys that did not exist before, outermost first
  std::optional<std::wstring> old_command_;
};

}  // namespace tarnwick::testing
