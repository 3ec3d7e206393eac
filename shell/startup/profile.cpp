#include "shell/startup/profile.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "shell/startup/windows_path.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

constexpr char kMakerName[] = "Dorvenmoor";
constexpr char kProductName[] = "Tarnwick";
constexpr char kProfileLeaf[] = "WebView2";

// The user's %LocalAppData% as Windows keeps it (a redirected one
// included). Not verified: a folder that is missing is made with the
// profile, and an error then names the path that could not be made.
webview2::Result<std::string> localAppData() {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &path);
  const std::string folder = SUCCEEDED(result) && path != nullptr ? webview2::w32::Utf16PtrToString(path) : "";
  ::CoTaskMemFree(path);
  if (FAILED(result)) {
    return {"",
            webview2::Error::HResult("Windows gives no %LocalAppData%: " + webview2::w32::ErrorText(result), result)};
  }
  if (!IsFullWindowsPath(folder)) {
    return {"", webview2::Error("the %LocalAppData% Windows gives is not a full path: " + folder)};
  }
  return {folder, {}};
}

webview2::Error MkdirError(const std::string& path, const std::string& reason, DWORD code = 0) {
  return webview2::Error::Win32("mkdir " + path + ": " + reason, code);
}

bool IsFolder(const std::u16string& wide) {
  DWORD attributes = ::GetFileAttributesW(webview2::w32::Wide(wide));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

webview2::Result<std::string> desktopProfileDir() {
  auto [folder, error] = localAppData();
  if (error) return {"", error};
  return {JoinWindowsPath({folder, kMakerName, kProductName, kProfileLeaf}), {}};
}

webview2::Error createProfileDir(const std::string& path) {
  // Create from the top down, so the error names the first folder that could
  // not be made. Permission bits 0700 have no meaning on Windows: the folder
  // inherits the per-user ACL of %LocalAppData%, which only its owner (and the
  // system) can read.
  std::string prefix;
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    start = 2;
  } else if (path.rfind("\\\\", 0) == 0) {
    std::size_t server_end = path.find('\\', 2);
    std::size_t share_end = server_end == std::string::npos ? std::string::npos : path.find('\\', server_end + 1);
    start = share_end == std::string::npos ? path.size() : share_end;
  }
  for (std::size_t i = start; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '\\') continue;
    std::string partial = path.substr(0, i);
    if (partial.empty() || partial.size() == start) continue;
    auto wide = webview2::w32::StringToUtf16(partial);
    if (!wide) return MkdirError(partial, "path contains a NUL character");
    if (::CreateDirectoryW(webview2::w32::Wide(*wide), nullptr)) continue;
    DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
      if (IsFolder(*wide)) continue;
      return MkdirError(partial, "not a directory", ERROR_DIRECTORY);
    }
    if (code == ERROR_ACCESS_DENIED && IsFolder(*wide)) continue;  // e.g. a drive root
    return MkdirError(partial, webview2::w32::ErrorText(code), code);
  }
  return {};
}

}  // namespace tarnwick
