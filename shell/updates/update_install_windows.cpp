#include "shell/updates/update_install_windows.h"

#include <windows.h>

#include <charconv>

#include "webview2/base/handle.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

using webview2::w32::UniqueHandle;

constexpr wchar_t kInstallMutex[] = L"Local\\Dorvenmoor.Tarnwick.UpdateInstall";
constexpr wchar_t kStartAfterEvent[] = L"Local\\Dorvenmoor.Tarnwick.StartAfterUpdateInstall";
constexpr wchar_t kLauncherName[] = L"\\Tarnwick-install.exe";
constexpr wchar_t kStartAfterName[] = L"\\start-after";
// The installer gets half an hour; a hung one must not keep every start out.
constexpr DWORD kInstallWaitMs = 30 * 60 * 1000;
// The launcher's own start and the exit of the program that started it.
constexpr DWORD kStarterExitWaitMs = 30000;
// A start that found the mutex held asks within this long after the release.
constexpr DWORD kLateStartWaitMs = 5000;

std::wstring wide(std::string_view text) {
  const auto units = webview2::w32::StringToUtf16(text);
  return units ? std::wstring(webview2::w32::Wide(*units)) : std::wstring();
}

std::string narrow(const std::wstring& text) {
  return webview2::w32::Utf16PtrToString(text.c_str());
}

// Whether `process` is Windows Installer (a process id is reused once it ended).
bool isInstaller(HANDLE process) {
  wchar_t image[MAX_PATH * 2] = {};
  DWORD length = MAX_PATH * 2;
  if (!::QueryFullProcessImageNameW(process, 0, image, &length)) return false;
  const std::wstring_view path(image, length);
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  return ::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), L"msiexec.exe", -1, TRUE) == CSTR_EQUAL;
}

// Starts `program` with `arguments`; a suspended start hands back its process.
UniqueHandle startProcess(const std::wstring& program, const std::wstring& arguments, DWORD flags,
                          const wchar_t* folder, DWORD* process_id = nullptr, HANDLE* thread = nullptr) {
  std::wstring command = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, flags | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, folder, &startup, &process)) {
    return UniqueHandle();
  }
  if (process_id != nullptr) *process_id = process.dwProcessId;
  if (thread != nullptr) {
    *thread = process.hThread;
  } else {
    ::CloseHandle(process.hThread);
  }
  return UniqueHandle(process.hProcess);
}

// A tarnwick: link as the app-link rules pass it (no quote, no space), quoted
// for a command line; anything else is no argument.
std::wstring linkArgument(std::string_view link) {
  if (!link.starts_with("tarnwick:") || link.find_first_of("\" ") != std::string_view::npos) return {};
  return L"\"" + wide(link) + L"\"";
}

std::optional<std::wstring> ownPath() {
  wchar_t own[MAX_PATH * 2] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return std::nullopt;
  return std::wstring(own, length);
}

// The installed program, started with `link`, as the Start menu starts it.
void startInstalledProgram(std::string_view link) {
  wchar_t folder[MAX_PATH * 2] = {};
  DWORD size = sizeof(folder);
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Dorvenmoor\\Tarnwick", L"InstallFolder", RRF_RT_REG_SZ, nullptr,
                     folder, &size) != ERROR_SUCCESS) {
    return;
  }
  std::wstring installed(folder);
  if (!installed.empty() && installed.back() != L'\\') installed += L'\\';
  installed += L"Tarnwick.exe";
  startProcess(installed, linkArgument(link), 0, nullptr);
}

}  // namespace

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

bool writeWholeFile(const std::wstring& path, std::string_view text) {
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

int runUpdateInstall(const std::vector<std::string>& arguments) noexcept {
  try {
    if (arguments.size() < 4 || arguments.size() > 5 || arguments[0] != kInstallUpdateArgument) return 1;
    const auto version = parseVersion(arguments[1]);
    const auto files = version ? updateFiles(*version) : std::nullopt;
    if (!files || (arguments[2] != "0" && arguments[2] != "1")) return 1;
    // Held from before the installer starts until it has ended: a start
    // meanwhile never holds the files it replaces.
    UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, kInstallMutex));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) return 1;
    UniqueHandle start_asked(::CreateEventW(nullptr, TRUE, arguments[2] == "1", kStartAfterEvent));
    // The program that started this one holds its files until it has
    // exited; the installer waits for that (a process id not of a live
    // process is no wait).
    DWORD starter = 0;
    const std::string& number = arguments[3];
    if (const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), starter);
        error != std::errc() || end != number.data() + number.size()) {
      return 1;
    }
    if (UniqueHandle closing(::OpenProcess(SYNCHRONIZE, FALSE, starter)); closing) {
      ::WaitForSingleObject(closing.get(), kStarterExitWaitMs);
    }
    const auto earlier = readInstallRecord();
    const std::uint32_t tries = earlier && earlier->version == *version ? earlier->tries + 1 : 1;
    if (tries > kMaxInstallTries) return 1;

    wchar_t system[MAX_PATH] = {};
    const UINT system_length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (system_length == 0 || system_length >= MAX_PATH) return 1;
    const std::wstring msiexec = std::wstring(system, system_length) + L"\\msiexec.exe";
    std::wstring command = L"/i \"" + files->package + L"\" /qn /l*v \"" + files->log + L"\"";
    // The link was judged by the app-link rules before it came here; the
    // installer hands it to the new version, which judges it again.
    if (arguments.size() == 5) {
      if (const std::wstring link = linkArgument(arguments[4]); !link.empty()) command += L" TARNWICK_RELAUNCH=" + link;
    }
    DWORD installer_id = 0;
    HANDLE thread_handle = nullptr;
    UniqueHandle installer =
        startProcess(msiexec, command, CREATE_SUSPENDED, files->folder.c_str(), &installer_id, &thread_handle);
    if (!installer) return 1;
    UniqueHandle thread(thread_handle);
    // The record is written before the installer runs, so the next start
    // always knows of it.
    if (!writeWholeFile(files->record, formatPendingInstall({*version, installer_id, tries}))) {
      ::TerminateProcess(installer.get(), 1);
      return 1;
    }
    ::DeleteFileW(files->log.c_str());
    ::ResumeThread(thread.get());
    ::WaitForSingleObject(installer.get(), kInstallWaitMs);
    DWORD status = 1;
    ::GetExitCodeProcess(installer.get(), &status);
    ::ReleaseMutex(mutex.get());
    mutex.reset();

    if (start_asked && ::WaitForSingleObject(start_asked.get(), kLateStartWaitMs) == WAIT_OBJECT_0) {
      const std::wstring asked = files->folder + kStartAfterName;
      const std::string link = readSmallFile(asked, 4096).value_or(std::string());
      ::DeleteFileW(asked.c_str());
      startInstalledProgram(link);
    }
    return static_cast<int>(status);
  } catch (...) {
    return 1;
  }
}

bool updateInstallRunning() noexcept {
  UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, kInstallMutex));
  if (!mutex) return false;
  const DWORD waited = ::WaitForSingleObject(mutex.get(), 0);
  if (waited == WAIT_TIMEOUT) return true;
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ::ReleaseMutex(mutex.get());
  return false;
}

void startAfterUpdateInstall(const std::string& link) noexcept {
  try {
    const auto folder = updatesFolder();
    if (!folder || !writeWholeFile(*folder + kStartAfterName, link)) return;
    UniqueHandle asked(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kStartAfterEvent));
    if (asked) ::SetEvent(asked.get());
  } catch (...) {
    // Out of memory: the user starts Tarnwick again.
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

bool startInstall(const Version& version, const std::string& relaunch_link, bool start_after,
                  const std::string& start_link) noexcept {
  try {
    const auto files = updateFiles(version);
    const auto own = files ? ownPath() : std::nullopt;
    if (!own || !installTriesLeft(version)) return false;
    // The launcher runs from the updates folder, so nothing holds an
    // installed file; it is copied now, while no install replaces this one.
    const std::wstring launcher = files->folder + kLauncherName;
    if (!::CopyFileW(own->c_str(), launcher.c_str(), FALSE)) return false;
    if (start_after && !writeWholeFile(files->folder + kStartAfterName, start_link)) return false;
    std::wstring arguments = wide(std::string(kInstallUpdateArgument) + ' ' + versionText(version) +
                                  (start_after ? " 1 " : " 0 ") + std::to_string(::GetCurrentProcessId()) + ' ');
    arguments += linkArgument(relaunch_link);
    // Outside any job this program runs in, so that closing it ends nothing
    // of the install; where the job forbids that, as a plain child.
    constexpr DWORD kDetached = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    UniqueHandle started =
        startProcess(launcher, arguments, kDetached | CREATE_BREAKAWAY_FROM_JOB, files->folder.c_str());
    if (!started) started = startProcess(launcher, arguments, kDetached, files->folder.c_str());
    if (!started) {
      webview2::log::Println("The update to " + versionText(version) +
                             " could not be started: " + webview2::w32::ErrorText(::GetLastError()));
      return false;
    }
    webview2::log::Println("Installing the update to " + versionText(version) + " (log: " + narrow(files->log) + ")");
    // Until the launcher holds its mutex a start would not know of the
    // install: this program waits for that (or for the launcher's end).
    for (DWORD waited = 0; waited < kStarterExitWaitMs && !updateInstallRunning(); waited += 50) {
      if (::WaitForSingleObject(started.get(), 50) != WAIT_TIMEOUT) break;
    }
    return true;
  } catch (...) {
    return false;
  }
}

InstallAtStart readInstallAtStart(const Version& own) noexcept {
  try {
    const auto folder = updatesFolder();
    if (!folder) return InstallAtStart::None;
    const std::wstring record_path = *folder + L"\\install";
    const auto record = readInstallRecord();
    if (!record) return InstallAtStart::None;
    if (record->process_id == 0) return InstallAtStart::None;  // its end was read already
    ::DeleteFileW((*folder + kLauncherName).c_str());          // its install ended: not needed any more

    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, record->process_id));
    if (process && isInstaller(process.get()) && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      // Its launcher was ended: nothing starts the installed program for us.
      webview2::log::Println("The update to " + versionText(record->version) +
                             " is being installed: start Tarnwick again when it has finished");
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
      writeWholeFile(record_path, formatPendingInstall(ended));
    }
    return InstallAtStart::None;
  } catch (...) {
    return InstallAtStart::None;
  }
}

}  // namespace tarnwick
