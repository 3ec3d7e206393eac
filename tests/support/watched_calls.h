#pragma once

// A child run under Windows' debugging interface, with a breakpoint on one
// function of the system that Wine only stubs (RegisterApplicationRestart
// does nothing there): each call's first argument, a wide string, and its
// second are recorded, and the call returns S_OK at once, as Wine's own
// would. So a test reads what the program as shipped asked of Windows.
// x64 only: the arguments are read from RCX and RDX.

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace tarnwick::testing {

class WatchedCalls {
 public:
  struct Call {
    std::wstring text;  // the first argument; empty for a null one
    std::uint64_t second = 0;
  };

  // Watches `function` of the system DLL `module`, at the address it has in
  // this process: a system DLL lies at one address in every process of a
  // session.
  WatchedCalls(const wchar_t* module, const char* function);
  WatchedCalls(const WatchedCalls&) = delete;
  WatchedCalls& operator=(const WatchedCalls&) = delete;
  // Ends the child if it still runs, and waits for its end.
  ~WatchedCalls();

  // Starts the child as ChildProcess::Start does, under the debugging
  // interface of a thread of the watch's own (the one that must create it).
  bool Start(const std::wstring& program, const std::wstring& arguments, const std::vector<EnvironmentChange>& changes);
  ChildProcess& Process() { return child_; }

  // Whether the breakpoint was set (at the loader's first breakpoint, once
  // the program's imports are in).
  bool Armed() const;
  std::vector<Call> Calls() const;

 private:
  static DWORD WINAPI Debug(void* self) noexcept;
  void Loop();
  void Answer(const DEBUG_EVENT& event);

  void* target_ = nullptr;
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
  std::vector<Call> calls_;   // under lock_
};

}  // namespace tarnwick::testing
