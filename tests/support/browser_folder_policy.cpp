/*
 * Sets or clears one registry value under the machine's policy key, and clears it again on
 * destruction.
 */
#include "tests/support/browser_folder_policy.h"

#include <windows.h>

namespace tarnwick::testing {
namespace {

constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";

bool Remove(const std::wstring& program) {
  const LSTATUS status = ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyKey, program.c_str());
  // A value that was not there counts as removed.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

BrowserFolderPolicy::BrowserFolderPolicy(std::wstring program, const std::wstring& folder)
    : program_(std::move(program)) {
  if (folder.empty()) {
    in_place_ = Remove(program_);
    return;
  }
  // The size is in bytes and includes the terminating null: a folder of 10 characters gives 22.
  const auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
  in_place_ = ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kPolicyKey, program_.c_str(), REG_SZ, folder.c_str(), bytes) ==
              ERROR_SUCCESS;
}

BrowserFolderPolicy::~BrowserFolderPolicy() {
  Remove(program_);
}

}  // namespace tarnwick::testing
