/*
 * Decides whether this copy may update itself. updatesOffReason asks the policy first, for the
 * machine and then the user, and then compares the program's own folder with the one recorded in
 * the registry. A folder that cannot be read counts as not installed.
 */
#include "shell/updates/update_gate_windows.h"

#include <windows.h>

namespace tarnwick {
namespace {

// DWORD UpdatesDisabled = 1 under Software\Policies\Dorvenmoor\Tarnwick.
bool disabledBy(HKEY root) noexcept {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // A missing value, another registry type or a number other than 1 leaves updates on as far as
  // this root is concerned.
  return ::RegGetValueW(root, L"Software\\Policies\\Dorvenmoor\\Tarnwick", L"UpdatesDisabled", RRF_RT_REG_DWORD,
                        nullptr, &value, &size) == ERROR_SUCCESS &&
         value == 1;
}

std::wstring withoutTrailingSeparator(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

}  // namespace

bool runningInstalledCopy() noexcept {
  // The strings below can throw when memory runs out, and an exception must not leave a noexcept
  // function.
  try {
    // The installer writes the folder it installed into (its component's key).
    wchar_t installed[MAX_PATH * 2] = {};
    DWORD size = sizeof(installed);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Dorvenmoor\\Tarnwick", L"InstallFolder", RRF_RT_REG_SZ, nullptr,
                       installed, &size) != ERROR_SUCCESS) {
      return false;
    }
    wchar_t own[MAX_PATH * 2] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
    // A returned length equal to the buffer size means the path was truncated, so it cannot be
    // compared.
    if (length == 0 || length >= MAX_PATH * 2) return false;
    std::wstring own_folder(own, length);
    const std::size_t slash = own_folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return false;
    own_folder.resize(slash);
    const std::wstring folder = withoutTrailingSeparator(installed);
    // TRUE ignores case, as Windows paths do.
    return ::CompareStringOrdinal(own_folder.c_str(), static_cast<int>(own_folder.size()), folder.c_str(),
                                  static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
  } catch (...) {
    return false;
  }
}

std::optional<std::string> updatesOffReason() noexcept {
  if (disabledBy(HKEY_LOCAL_MACHINE) || disabledBy(HKEY_CURRENT_USER)) {
    return "updates are off by policy (UpdatesDisabled under Software\\Policies\\Dorvenmoor\\Tarnwick)";
  }
  if (!runningInstalledCopy()) return "this copy is not installed: updates are off";
  return std::nullopt;
}

}  // namespace tarnwick
