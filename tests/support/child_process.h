#pragma once

// Starts a program as a child process with an environment of the test's
// choosing and its standard error captured, as a launcher would.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct ChildResult {
  DWORD exit_code = 0;
  std::string stderr_text;  // standard error and standard output, as they came
  bool timed_out = false;
};

// One change to the inherited environment: set the variable to `value`, or
// remove it. Names compare without regard to case, as Windows does.
struct EnvironmentChange {
  std::wstring name;
  bool remove = false;
  std::wstring value;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts `program` with `arguments` (already quoted) in `directory` (empty:
  // the test's), the environment changed as listed. False when it cannot start.
  bool Start(const std::wstring& program, const std::wstring& arguments, const std::vector<EnvironmentChange>& changes,
             const std::wstring& directory = L"");

  // Before Start: the child's standard output and error go to `handle` (which
  // must be inheritable) instead of the pipe that Wait reads; null gives the
  // child none at all, as when a GUI program is started from the desktop.
  void SetStandardError(HANDLE handle) {
    own_standard_error_ = true;
    standard_error_ = handle;
  }

  // Before Start: the child starts under the debugging interface of the
  // thread that starts it, which must then answer its debug events
  // (watched_calls.h).
  void SetDebugged() { debugged_ = true; }

  DWORD ProcessId() const { return process_id_; }
  HANDLE Process() const { return process_; }

  // Waits for the exit, collecting standard error (and output) on the way.
  ChildResult Wait(DWORD timeout_ms);

  // The first visible top-level window of class `window_class` that the child
  // owns, waiting up to `timeout_ms` for it.
  HWND WaitForWindow(const wchar_t* window_class, DWORD timeout_ms) const;

 private:
  HANDLE process_ = nullptr;
  HANDLE read_end_ = nullptr;
  DWORD process_id_ = 0;
  bool own_standard_error_ = false;
  bool debugged_ = false;
  HANDLE standard_error_ = nullptr;
};

// The folder of the running test program.
std::wstring ThisProgramFolder();

// A fresh, empty temporary folder, removed again with its contents by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

std::string Narrow(const std::wstring& text);

}  // namespace tarnwick::testing
