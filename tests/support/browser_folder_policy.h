#pragma once

// An installed WebView2 runtime for one program, as Microsoft's loader finds
// it in an elevated process. Since SDK 1.0.4314.35 the loader ignores
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (and the user's own policies) when the
// process runs at high integrity, as every process does under Wine; it still
// reads the machine's policy (the key
// HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder),
// whose value named after the program's file gives the runtime's folder.
// The tests set both: the variable for a process that runs unelevated on
// Windows, the policy for one that does not.

#include <string>

namespace tarnwick::testing {

class BrowserFolderPolicy {
 public:
  // `program`: the program's file name ("Tarnwick.exe"). With a `folder`, the
  // policy names it for the object's life; without, any value left for that
  // program (by a run that was stopped) is removed, so the loader finds no
  // runtime.
  BrowserFolderPolicy(std::wstring program, const std::wstring& folder);
  ~BrowserFolderPolicy();
  BrowserFolderPolicy(const BrowserFolderPolicy&) = delete;
  BrowserFolderPolicy& operator=(const BrowserFolderPolicy&) = delete;

  // Whether the machine's policy now says what was asked.
  bool InPlace() const { return in_place_; }

 private:
  std::wstring program_;
  bool in_place_ = false;
};

}  // namespace tarnwick::testing
