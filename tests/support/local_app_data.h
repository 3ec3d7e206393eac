#pragma once

// %LocalAppData% for the programs a test starts. Tarnwick asks Windows for
// the user's folder (FOLDERID_LocalAppData) and never reads the environment,
// so a test gives it a folder of its own as a user's folder redirection
// does: the "Local AppData" value of the user's User Shell Folders, which
// Wine, as Windows, reads at every ask (an environment variable of that name
// changes nothing there either). The value is one for every process of the
// user: a holder keeps other holders waiting, in this process and others,
// and puts back what was there.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

class LocalAppDataFolder {
 public:
  explicit LocalAppDataFolder(const std::wstring& folder);
  LocalAppDataFolder(const LocalAppDataFolder&) = delete;
  LocalAppDataFolder& operator=(const LocalAppDataFolder&) = delete;
  ~LocalAppDataFolder();

  // Points it at another folder (any text: a relative one too). A program
  // reads it as it starts: one started earlier that has read it (shown its
  // window, say) keeps its own.
  void Set(const std::wstring& folder);

 private:
  HANDLE turn_ = nullptr;
  // What the value was before, to be put back: none when it was absent.
  std::optional<std::pair<DWORD, std::vector<BYTE>>> before_;
};

}  // namespace tarnwick::testing
