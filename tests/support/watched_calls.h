#pragma once

// A child run under Windows' debugging interface, with breakpoints on
// functions of the system: each call's first argument, a wide string, and its
// second are recorded, in the order the calls came. A function that Wine only
// stubs (RegisterApplicationRestart, SetCurrentProcessExplicitAppUserModelID
// do nothing there) returns S_OK at once, as Wine's own would; one that must
// do its work (CreateWindowExW) runs on, one instruction stepped with the
// original byte back before the breakpoint is set again. So a test reads what
// the program as shipped asked of Windows, and when. x64 only: the arguments
// are read from RCX and RDX.

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace tarnwick::testing {

class WatchedCalls {
 public:
  // What a watched call does once it is recorded.
  enum class Then { kReturnOk, kRun };
  struct Watch {
    const wchar_t* module;
    const char* function;
    Then then = Then::kReturnOk;
  };
  struct Call {
    std::wstring text;  // the first argument; empty for a null one or one that is no string
    std::uint64_t second = 0;
    std::size_t watch = 0;  // which of the watches it was
  };

  // Watches `function` of the system DLL `module`, at the address it has in
  // this process: a system DLL lies at one address in every process of a
  // session.
  WatchedCalls(const wchar_t* module, const char* function);
  explicit WatchedCalls(const std::vector<Watch>& watches);
  WatchedCalls(const WatchedCalls&) = delete;
  WatchedCalls& operator=(const WatchedCalls&) = delete;
  // Ends the child if it still runs, and waits for its end.
  ~WatchedCalls();

  // Starts the child as ChildProcess::Start does, under the debugging
  // interface of a thread of the watch's own (the one that must create it).
  bool Start(const std::wstring& program, const std::wstring& arguments, const std::vector<EnvironmentChange>& changes);
  ChildProcess& Process() { return child_; }

  // Whether every breakpoint was set (at the loader's first breakpoint, once
  // the program's imports are in).
  bool Armed() const;
  std::vector<Call> Calls() const;

 private:
  struct Target {
    void* address = nullptr;
    Then then = Then::kReturnOk;
    BYTE original = 0;  // the child's byte under the breakpoint
  };

  static DWORD WINAPI Debug(void* self) noexcept;
  void Loop();
  void Answer(const DEBUG_EVENT& event);
  // Whether the breakpoint of `target` is in the child's code.
  bool Arm(Target& target);
  // The call that stopped `thread` at `target`: recorded, then returned from
  // or let run; false when the thread could not be read.
  bool Take(DWORD thread_id, std::size_t target);

  std::vector<Target> targets_;
  ChildProcess child_;
  // What Start hands the debugging thread, and what it answers.
  std::wstring program_;
  std::wstring arguments_;
  std::vector<EnvironmentChange> changes_;
  HANDLE started_ = nullptr;
  bool start_ok_ = false;
  HANDLE thread_ = nullptr;

  mutable std::mutex lock_;
  bool armed_ = false;        // under lock_
  bool seen_loader_ = false;  // debugging thread only
  // Threads stepping over a breakpoint's own instruction, and the target
  // whose breakpoint to set again after it (debugging thread only).
  std::vector<std::pair<DWORD, std::size_t>> stepping_;
  std::vector<Call> calls_;  // under lock_
};

}  // namespace tarnwick::testing
