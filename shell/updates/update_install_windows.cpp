#include "shell/updates/update_install_windows.h"

#include <windows.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "webview2/base/handle.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

using webview2::w32::UniqueHandle;

std::wstring wide(const std::string& text) {
  const auto units = webview2::w32::StringToUtf16(text);
  return units ? std::wstring(webview2::w32::Wide(*units)) : std::wstring();
}

std::string narrow(const std::wstring& text) {
  return webview2::w32::Utf16PtrToString(text.c_str());
}

std::optional<std::string> readSmallFile(const std::wstring& path, std::size_t max_bytes) {
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes.empty() &&
      (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

// A temporary file beside it, then a replacing rename: a record is whole or absent.
bool writeRecord(const std::wstring& path, const std::string& text) {
  const std::wstring temporary = path + L".new";
  {
    UniqueHandle file(
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      ::DeleteFileW(temporary.c_str());
      return false;
    }
  }
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

// Whether `process` is Windows Installer (a process id is reused once it ended).
bool isInstaller(HANDLE process) {
  wchar_t image[MAX_PATH * 2] = {};
  DWORD length = MAX_PATH * 2;
  if (!::QueryFullProcessImageNameW(process, 0, image, &length)) return false;
  const std::wstring path(image, length);
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return ::CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), L"msiexec.exe", -1, TRUE) == CSTR_EQUAL;
}

// A program started with `arguments` (each quoted: none holds a quote, see
// handWaitToCopy) that outlives this one.
bool startDetached(const std::wstring& program, const std::wstring& arguments) {
  std::wstring command = L"\"" + program + L"\" " + arguments;
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

std::optional<std::wstring> ownPath() {
  wchar_t own[MAX_PATH * 2] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return std::nullopt;
  return std::wstring(own, length);
}

// A start while the installer replaces the program's files must not hold
// them: a copy of it in the updates folder waits instead and starts the
// installed program afterwards.
bool handWaitToCopy(const std::wstring& folder, std::uint32_t installer, const std::string& link) {
  const auto own = ownPath();
  if (!own) return false;
  const std::wstring copy = folder + L"\\Tarnwick-waiting.exe";
  if (!::CopyFileW(own->c_str(), copy.c_str(), FALSE)) return false;
  std::wstring arguments = wide(kAfterInstallArgument + std::string(" ") + std::to_string(installer));
  // A link arrives judged by the app-link rules, which refuse quotes and spaces.
  if (!link.empty() && link.find_first_of("\" ") == std::string::npos) arguments += L" \"" + wide(link) + L"\"";
  return startDetached(copy, arguments);
}

}  // namespace

int waitForInstallThenStart(const std::vector<std::string>& arguments) noexcept {
  try {
    if (arguments.size() < 2 || arguments.size() > 3 || arguments[0] != kAfterInstallArgument) return 1;
    DWORD installer = 0;
    const std::string& number = arguments[1];
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), installer);
    if (error != std::errc() || end != number.data() + number.size()) return 1;
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, installer));
    if (process && isInstaller(process.get())) ::WaitForSingleObject(process.get(), 30 * 60 * 1000);
    wchar_t folder[MAX_PATH * 2] = {};
    DWORD size = sizeof(folder);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Dorvenmoor\\Tarnwick", L"InstallFolder", RRF_RT_REG_SZ, nullptr,
                       folder, &size) != ERROR_SUCCESS) {
      return 1;
    }
    std::wstring installed(folder);
    if (!installed.empty() && installed.back() != L'\\') installed += L'\\';
    installed += L"Tarnwick.exe";
    const std::wstring link = arguments.size() == 3 ? L"\"" + wide(arguments[2]) + L"\"" : std::wstring();
    return startDetached(installed, link) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

std::optional<std::wstring> updatesFolder() {
  wchar_t local[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::wstring(local, length) + L"\\Dorvenmoor\\Tarnwick\\updates";
}

std::optional<UpdateFiles> updateFiles(const Version& version) {
  auto folder = updatesFolder();
  if (!folder) return std::nullopt;
  const std::wstring base = *folder + L"\\Tarnwick-" + wide(versionText(version));
  return UpdateFiles{*folder, base + L".msi", base + L".msi.partial", base + L".install.log", *folder + L"\\install"};
}

std::optional<PendingInstall> readInstallRecord() {
  const auto folder = updatesFolder();
  if (!folder) return std::nullopt;
  const auto text = readSmallFile(*folder + L"\\install", 64);
  return text ? parsePendingInstall(*text) : std::nullopt;
}

bool installTriesLeft(const Version& version) {
  const auto record = readInstallRecord();
  return !record || record->version != version || record->tries < kMaxInstallTries;
}

bool startInstall(const Version& version, const std::string& relaunch_link) noexcept {
  try {
    const auto files = updateFiles(version);
    if (!files) return false;
    const auto earlier = readInstallRecord();
    const std::uint32_t tries = earlier && earlier->version == version ? earlier->tries + 1 : 1;
    if (tries > kMaxInstallTries) return false;

    wchar_t system[MAX_PATH] = {};
    const UINT system_length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (system_length == 0 || system_length >= MAX_PATH) return false;
    const std::wstring msiexec = std::wstring(system, system_length) + L"\\msiexec.exe";
    std::wstring command = L"\"" + msiexec + L"\" /i \"" + files->package + L"\" /qn /l*v \"" + files->log + L"\"";
    // The link was judged by the app-link rules before it came here; the
    // installer hands it to the new version, which judges it again.
    if (!relaunch_link.empty()) command += L" TARNWICK_RELAUNCH=\"" + wide(relaunch_link) + L"\"";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // Outside any job this program runs in, so that closing it ends nothing
    // of the install; where the job forbids that, as a plain child.
    constexpr DWORD kDetached = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    BOOL started = ::CreateProcessW(msiexec.c_str(), line.data(), nullptr, nullptr, FALSE,
                                    kDetached | CREATE_BREAKAWAY_FROM_JOB | CREATE_SUSPENDED, nullptr,
                                    files->folder.c_str(), &startup, &process);
    if (!started) {
      started = ::CreateProcessW(msiexec.c_str(), line.data(), nullptr, nullptr, FALSE, kDetached | CREATE_SUSPENDED,
                                 nullptr, files->folder.c_str(), &startup, &process);
    }
    if (!started) {
      webview2::log::Println("The update to " + versionText(version) +
                             " could not be started: " + webview2::w32::ErrorText(::GetLastError()));
      return false;
    }
    UniqueHandle process_handle(process.hProcess);
    UniqueHandle thread(process.hThread);
    // The record is written before the installer runs, so a start meanwhile
    // always knows of it.
    if (!writeRecord(files->record, formatPendingInstall({version, process.dwProcessId, tries}))) {
      ::TerminateProcess(process.hProcess, 1);
      return false;
    }
    ::DeleteFileW(files->log.c_str());
    ::ResumeThread(process.hThread);
    webview2::log::Println("Installing the update to " + versionText(version) + " (log: " + narrow(files->log) + ")");
    return true;
  } catch (...) {
    return false;
  }
}

InstallAtStart readInstallAtStart(const Version& own, const std::string& link) noexcept {
  try {
    const auto folder = updatesFolder();
    if (!folder) return InstallAtStart::None;
    const std::wstring record_path = *folder + L"\\install";
    const auto record = readInstallRecord();
    if (!record) return InstallAtStart::None;
    if (record->process_id == 0) return InstallAtStart::None;  // its end was read already

    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, record->process_id));
    if (process && isInstaller(process.get()) && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      const bool handed = handWaitToCopy(*folder, record->process_id, link);
      webview2::log::Println("The update to " + versionText(record->version) + " is being installed: " +
                             (handed ? "the installed version starts when it has finished"
                                     : "this start ends, start Tarnwick again when it has finished"));
      return InstallAtStart::Running;
    }

    const auto files = updateFiles(record->version);
    const auto log = files ? readSmallFile(files->log, 16 * 1024 * 1024) : std::nullopt;
    const auto code = log ? installerCodeFromLog(*log) : std::nullopt;
    const std::string version = versionText(record->version);
    if (own >= record->version) {
      // The new version runs: its package is not needed any more.
      webview2::log::Println("The update to " + version + " was installed");
      if (files) ::DeleteFileW(files->package.c_str());
      ::DeleteFileW(record_path.c_str());
      return InstallAtStart::None;
    }
    PendingInstall ended = *record;
    ended.process_id = 0;
    const std::uint32_t code_value = code.value_or(0);
    if (code && installMeansLater(code_value)) {
      ended.tries -= 1;  // not the update's fault: tried again at the next close
    }
    const std::string meaning = code
                                    ? std::to_string(code_value) + ": " + std::string(describeInstallerCode(code_value))
                                    : std::string("no exit code in its log");
    std::string line = "The update to " + version + " was not installed (Windows Installer " + meaning + ")";
    if (ended.tries >= kMaxInstallTries) {
      line += "; it is not tried again";
    } else {
      line += "; it is tried again at the next close";
    }
    webview2::log::Println(line);
    if (ended.tries == 0) {
      ::DeleteFileW(record_path.c_str());
    } else {
      writeRecord(record_path, formatPendingInstall(ended));
    }
    return InstallAtStart::None;
  } catch (...) {
    return InstallAtStart::None;
  }
}

}  // namespace tarnwick
