/*
 * Points the user's Local AppData registry value at a test's folder for the lifetime of an object.
 * The constructor takes a named mutex, saves the value's type and raw bytes, and only then writes
 * the new folder. The destructor puts the old value back before it releases the mutex, so the next
 * holder never saves a test's folder as the original.
 */
#include "tests/support/local_app_data.h"

#include <gtest/gtest.h>

namespace tarnwick::testing {
namespace {

constexpr wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kValue[] = L"Local AppData";

HKEY OpenFolders() {
  HKEY key = nullptr;
  const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kUserShellFolders, 0, nullptr, 0,
                                           KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS) << "open User Shell Folders";
  return status == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

LocalAppDataFolder::LocalAppDataFolder(const std::wstring& folder)
    : turn_(::CreateMutexW(nullptr, FALSE, L"Local\\TarnwickTestsLocalAppData")) {
  // An abandoned turn (a test that died holding it) is a turn all the same.
  EXPECT_NE(turn_, nullptr);
  // A mutex belongs to the thread that waited for it, so the object must be destroyed on the
  // thread that built it.
  if (turn_ != nullptr) ::WaitForSingleObject(turn_, INFINITE);
  if (HKEY key = OpenFolders()) {
    DWORD type = 0;
    DWORD size = 0;
    // The first query has no buffer and only gives the size; the second fetches the bytes. An
    // absent value leaves before_ empty, which tells the destructor to delete the value.
    if (::RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::vector<BYTE> data(size);
      if (::RegQueryValueExW(key, kValue, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
        data.resize(size);
        before_.emplace(type, std::move(data));
      }
    }
    ::RegCloseKey(key);
  }
  Set(folder);
}

LocalAppDataFolder::~LocalAppDataFolder() {
  if (HKEY key = OpenFolders()) {
    if (before_) {
      ::RegSetValueExW(key, kValue, 0, before_->first, before_->second.data(),
                       static_cast<DWORD>(before_->second.size()));
    } else {
      ::RegDeleteValueW(key, kValue);
    }
    ::RegCloseKey(key);
  }
  if (turn_ != nullptr) {
    ::ReleaseMutex(turn_);
    ::CloseHandle(turn_);
  }
}

void LocalAppDataFolder::Set(const std::wstring& folder) {
  HKEY key = OpenFolders();
  if (key == nullptr) return;
  const auto* data = reinterpret_cast<const BYTE*>(folder.c_str());
  // The size is in bytes and counts the terminating null: for `C:\tmp`, (6 + 1) * 2 = 14.
  EXPECT_EQ(
      ::RegSetValueExW(key, kValue, 0, REG_EXPAND_SZ, data, static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  ::RegCloseKey(key);
}

}  // namespace tarnwick::testing
