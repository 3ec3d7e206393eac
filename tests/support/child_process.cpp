/*
 * Runs a child process with a changed copy of this process's environment and gathers its output
 * through a pipe. Start builds the environment block and creates the pipe, whose read end stays
 * here while the child inherits the write end. WaitForWindow and Wait both use the process that
 * Start recorded, so they need a Start that succeeded. Wait drains the pipe between short waits
 * for the exit, and the destructor terminates a child that is still running. Temporary folders get
 * a name not yet in use and are deleted depth first.
 */
#include "tests/support/child_process.h"

#include <algorithm>
#include <cwctype>

namespace tarnwick::testing {
namespace {

bool SameName(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Each change first drops the entries of that name and then, unless it is a removal, appends the
// new value, so the last of several changes to one name wins. The result is a run of
// null-terminated "name=value" strings closed by one more null.
std::vector<wchar_t> BuildEnvironment(const std::vector<EnvironmentChange>& changes) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p != 0; p += wcslen(p) + 1) {
    std::wstring entry(p);
    std::size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (eq == std::wstring::npos) continue;
    entries.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  ::FreeEnvironmentStringsW(block);
  for (const auto& change : changes) {
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return SameName(e.first, change.name); }),
        entries.end());
    if (!change.remove) entries.emplace_back(change.name, change.value);
  }
  std::vector<wchar_t> out;
  for (const auto& [name, value] : entries) {
    std::wstring line = name + L"=" + value;
    out.insert(out.end(), line.begin(), line.end());
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

struct EnumState {
  DWORD pid;
  const wchar_t* window_class;
  HWND found;
};

BOOL CALLBACK FindWindowOf(HWND window, LPARAM param) {
  auto* state = reinterpret_cast<EnumState*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  // The process id is compared as well as the class, since EnumWindows visits the top-level
  // windows of other processes too. Returning FALSE ends the enumeration at the first match.
  if (pid == state->pid && wcscmp(name, state->window_class) == 0 && ::IsWindowVisible(window)) {
    state->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. As the length is passed explicitly, the size counts no
  // terminating null and fits the string exactly.
  int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

ChildProcess::~ChildProcess() {
  if (process_ != nullptr) {
    // Closing the handle alone would leave the child running. The zero timeout merely asks whether
    // it has ended.
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_, 99);
    ::CloseHandle(process_);
  }
  if (read_end_ != nullptr) ::CloseHandle(read_end_);
}

bool ChildProcess::Start(const std::wstring& program, const std::wstring& arguments,
                         const std::vector<EnvironmentChange>& changes, const std::wstring& directory) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (own_standard_error_) {
    write_end = standard_error_;
  } else {
    // Both ends are created inheritable, then the read end is taken out of inheritance so that the
    // child receives only the write end.
    if (!::CreatePipe(&read_end_, &write_end, &inherit, 0)) return false;
    ::SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write to the command line, so it gets a buffer of its own. The quotes keep
  // a program path with spaces together as one argument.
  std::wstring command = L"\"" + program + L"\" " + arguments;
  std::vector<wchar_t> environment = BuildEnvironment(changes);
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (debugged_ ? DEBUG_ONLY_THIS_PROCESS : 0);
  BOOL started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                                  directory.empty() ? nullptr : directory.c_str(), &startup, &info);
  // The child has its own copy by now, and if it did not start the pipe's write end is still
  // closed here. A handle given through SetStandardError is left open for the caller.
  if (!own_standard_error_) ::CloseHandle(write_end);
  if (!started) return false;
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  process_id_ = info.dwProcessId;
  return true;
}

ChildResult ChildProcess::Wait(DWORD timeout_ms) {
  ChildResult result;
  std::string collected;
  // Reads only what is there, never waiting for the pipe to close: another
  // process (a Wine helper the child started) may keep its write end open
  // long after the child has ended.
  const auto take_available = [&]() {
    if (read_end_ == nullptr) return;  // standard error went elsewhere
    DWORD available = 0;
    // Peeking fails once the pipe is broken and reports 0 when it is empty; either ends the loop
    // without a read that could block.
    while (::PeekNamedPipe(read_end_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (!::ReadFile(read_end_, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) {
        return;
      }
      collected.append(buffer, got);
    }
  };
  const DWORD deadline = ::GetTickCount() + timeout_ms;
  for (;;) {
    take_available();
    // The 20 ms wait also paces the loop. Draining the pipe on each round keeps a child that
    // writes a lot from blocking on a full pipe and never exiting.
    if (::WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) break;
    // A child that outstays the timeout is terminated with exit code 99. Termination is not
    // immediate, so the wait after it makes sure that the exit code read below is the final one.
    if (static_cast<LONG>(::GetTickCount() - deadline) >= 0) {
      result.timed_out = true;
      ::TerminateProcess(process_, 99);
      ::WaitForSingleObject(process_, INFINITE);
      break;
    }
  }
  take_available();  // what the child wrote just before it ended
  ::GetExitCodeProcess(process_, &result.exit_code);
  result.stderr_text = collected;
  return result;
}

HWND ChildProcess::WaitForWindow(const wchar_t* window_class, DWORD timeout_ms) const {
  const DWORD deadline = ::GetTickCount() + timeout_ms;
  // The windows are looked through before the clock is read, so a timeout of 0 still gives one
  // look.
  do {
    EnumState state{process_id_, window_class, nullptr};
    ::EnumWindows(&FindWindowOf, reinterpret_cast<LPARAM>(&state));
    if (state.found != nullptr) return state.found;
    // Serves as the pause between looks, and gives up early when the child has ended and can show
    // no window any more.
    if (::WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return nullptr;
  } while (::GetTickCount() < deadline);
  return nullptr;
}

std::wstring ThisProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, base);
  static int counter = 0;
  // A new folder every time: Wine gives a later process of the session the
  // same id, and a folder an earlier test could not remove (a process it
  // ended at once) would mix its files, the simulator's trace among them,
  // into this one's.
  for (;;) {
    path_ = std::wstring(base) + L"tarnwick-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    // Only a name already taken is worth another number; retrying after any other error could go
    // on for ever.
    if (::CreateDirectoryW(path_.c_str(), nullptr) || ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

namespace {
// Contents go first because RemoveDirectoryW removes only empty folders. Failures are ignored, so
// a file that cannot be deleted leaves its folder behind.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      // Following these two would recurse into the same folder again or climb into its parent. In
      // a do-while, continue still evaluates the condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(path.c_str());
}
}  // namespace

TempFolder::~TempFolder() {
  RemoveTree(path_);
}

}  // namespace tarnwick::testing
