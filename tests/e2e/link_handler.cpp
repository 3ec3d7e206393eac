/*
 * Redirects the "https" open command in the registry to the recorder, and undoes that when the
 * object goes. The constructor notes which keys are missing, creates the path and saves the old
 * command before writing its own; the destructor uses those notes to choose between deleting keys
 * and restoring the value. Launches reads the record file once the recorder processes have ended.
 */
#include "tests/e2e/link_handler.h"

#include <tlhelp32.h>

#include <cwctype>

#include "tests/e2e/app_layout.h"

namespace tarnwick::testing {
namespace {

constexpr wchar_t kCommandKey[] = L"https\\shell\\open\\command";
constexpr const wchar_t* kKeyPath[] = {L"https", L"https\\shell", L"https\\shell\\open", kCommandKey};

// The first call asks for the size, the second reads. Stored strings need not end in a NUL, so the
// buffer has one spare character and trailing NULs are trimmed: "ab" stored with its NUL is 6
// bytes, read into 4 characters, cut to 3, then to 2.
std::optional<std::wstring> ReadDefault(HKEY key) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

bool WriteDefault(HKEY key, const std::wstring& value) {
  return ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool RecorderRuns(const std::wstring& name) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry)) {
    found = Lower(entry.szExeFile) == name;
  }
  ::CloseHandle(snapshot);
  return found;
}

}  // namespace

LinkHandler::LinkHandler(std::wstring record)
    : recorder_(BuildFile(TARNWICK_E2E_LINK_RECORDER)), record_(std::move(record)) {
  // This has to run before RegCreateKeyExW, which also creates missing parents; afterwards new
  // keys could not be told from old ones.
  for (const wchar_t* path : kKeyPath) {
    HKEY probe = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &probe) == ERROR_SUCCESS) {
      ::RegCloseKey(probe);
    } else {
      created_.push_back(path);
    }
  }
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, kCommandKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  old_command_ = ReadDefault(key);
  installed_ = WriteDefault(key, L"\"" + recorder_ + L"\" \"%1\"");
  ::RegCloseKey(key);
}

LinkHandler::~LinkHandler() {
  // A key cannot exist without its parent, so if one was missing, the command key was too, and
  // there is no old command to restore. RegDeleteKeyW refuses a key that has subkeys, hence the
  // reverse order.
  if (!created_.empty()) {
    // Only the keys this object made, the deepest first.
    for (auto path = created_.rbegin(); path != created_.rend(); ++path) ::RegDeleteKeyW(HKEY_CLASSES_ROOT, *path);
    return;
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, kCommandKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  // An empty old command is still written back; only a missing one leads to deletion.
  if (old_command_) {
    WriteDefault(key, *old_command_);
  } else {
    ::RegDeleteValueW(key, nullptr);
  }
  ::RegCloseKey(key);
}

std::vector<Json> LinkHandler::Launches() const {
  const std::wstring name = Lower(recorder_.substr(recorder_.find_last_of(L"\\/") + 1));
  const ULONGLONG deadline = ::GetTickCount64() + kAppTimeoutMs;
  while (RecorderRuns(name) && ::GetTickCount64() < deadline) ::Sleep(50);
  // The recorder creates the file on its first launch, so no file means no launches.
  if (::GetFileAttributesW(record_.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return ReadTrace(record_);
}

}  // namespace tarnwick::testing
