/*
 * Runs a child program under the Windows debugging API and records its calls to chosen functions
 * through one-byte breakpoints. Start hands the work to a thread that both creates the child and
 * loops over its debug events, since Windows delivers these to the thread that began the
 * debugging. Answer sorts the events: the loader's breakpoint arms the targets, a hit goes to
 * Take, and a finished single step arms its target again. The child stands still until each event
 * is continued, so its memory and registers can be changed in between. Results pass to the test's
 * thread under lock_.
 */
#include "tests/support/watched_calls.h"

#include <algorithm>

namespace tarnwick::testing {
namespace {

// A wide string of the child's, read one unit at a time: it may end just
// before memory that cannot be read.
std::wstring ReadText(HANDLE process, std::uint64_t address) {
  std::wstring text;
  if (address == 0) return text;
  constexpr std::size_t kLongest = 32768;
  // Ends at the null, at the first unit that cannot be read, or at the limit, and keeps what came
  // before. A first argument that is a small number, such as the style 0x100 given to
  // CreateWindowExW, fails at once and gives an empty text.
  for (std::size_t i = 0; i < kLongest; ++i) {
    wchar_t unit = 0;
    SIZE_T read = 0;
    if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(address + i * sizeof unit), &unit, sizeof unit,
                             &read) ||
        read != sizeof unit || unit == 0) {
      break;
    }
    text.push_back(unit);
  }
  return text;
}

}  // namespace

WatchedCalls::WatchedCalls(const wchar_t* module, const char* function)
    : WatchedCalls(std::vector<Watch>{{module, function, Then::kReturnOk}}) {}

WatchedCalls::WatchedCalls(const std::vector<Watch>& watches)
    : started_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  for (const Watch& watch : watches) {
    // A system DLL the test itself does not use is mapped for its address.
    HMODULE module = ::GetModuleHandleW(watch.module);
    if (module == nullptr) module = ::LoadLibraryW(watch.module);
    void* address = module == nullptr ? nullptr : reinterpret_cast<void*>(::GetProcAddress(module, watch.function));
    // A function that was not found is kept with a null address: the indexes still match
    // `watches`, and Start refuses to run.
    targets_.push_back({address, watch.then});
  }
}

WatchedCalls::~WatchedCalls() {
  if (thread_ != nullptr) {
    // The thread's loop ends with the child's exit event, so a child that still runs must be ended
    // first or the wait below would not return.
    if (::WaitForSingleObject(child_.Process(), 0) == WAIT_TIMEOUT) ::TerminateProcess(child_.Process(), 99);
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
  }
  if (started_ != nullptr) ::CloseHandle(started_);
}

bool WatchedCalls::Start(const std::wstring& program, const std::wstring& arguments,
                         const std::vector<EnvironmentChange>& changes) {
  // An object starts one child at most: once the thread exists, another Start fails.
  if (started_ == nullptr || thread_ != nullptr) return false;
  for (const Target& target : targets_) {
    if (target.address == nullptr) return false;
  }
  // These are written before the thread exists, and start_ok_ is read only after started_ is set,
  // so neither needs the lock.
  program_ = program;
  arguments_ = arguments;
  changes_ = changes;
  thread_ = ::CreateThread(nullptr, 0, &WatchedCalls::Debug, this, 0, nullptr);
  if (thread_ == nullptr) return false;
  ::WaitForSingleObject(started_, INFINITE);
  return start_ok_;
}

bool WatchedCalls::Armed() const {
  const std::lock_guard<std::mutex> held(lock_);
  return armed_;
}

std::vector<WatchedCalls::Call> WatchedCalls::Calls() const {
  const std::lock_guard<std::mutex> held(lock_);
  return calls_;
}

DWORD WINAPI WatchedCalls::Debug(void* self) noexcept {
  auto* watch = static_cast<WatchedCalls*>(self);
  watch->child_.SetDebugged();
  // The event is set after a failed start too, or Start would wait forever.
  watch->start_ok_ = watch->child_.Start(watch->program_, watch->arguments_, watch->changes_);
  ::SetEvent(watch->started_);
  if (watch->start_ok_) watch->Loop();
  return 0;
}

void WatchedCalls::Loop() {
  for (;;) {
    DEBUG_EVENT event{};
    if (!::WaitForDebugEvent(&event, INFINITE)) return;
    const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
    // The exit event is answered as well, because the child cannot finish ending until it is
    // continued.
    Answer(event);
    if (ended) return;
  }
}

bool WatchedCalls::Arm(Target& target) {
  SIZE_T done = 0;
  // Saves the byte found now, so the function's own byte must be in place when this is called;
  // otherwise 0xCC would be saved as the original.
  if (!::ReadProcessMemory(child_.Process(), target.address, &target.original, 1, &done) || done != 1) return false;
  const BYTE int3 = 0xCC;
  const bool armed = ::WriteProcessMemory(child_.Process(), target.address, &int3, 1, &done) && done == 1;
  ::FlushInstructionCache(child_.Process(), target.address, 1);
  return armed;
}

bool WatchedCalls::Take(DWORD thread_id, std::size_t index) {
  Target& target = targets_[index];
  HANDLE thread = ::OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, thread_id);
  if (thread == nullptr) return false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_FULL;
  const bool read = ::GetThreadContext(thread, &context) != FALSE;
  if (read) {
    Call call{ReadText(child_.Process(), context.Rcx), context.Rdx, index};
    if (target.then == Then::kReturnOk) {
      // Returns to the caller with S_OK, as if the function had run.
      std::uint64_t back = 0;
      SIZE_T done = 0;
      ::ReadProcessMemory(child_.Process(), reinterpret_cast<const void*>(context.Rsp), &back, sizeof back, &done);
      // At the function's first instruction RSP points at the return address. This does what `ret`
      // would: with RSP at 0x1000, RIP takes the eight bytes there and RSP becomes 0x1008.
      context.Rip = back;
      context.Rsp += sizeof back;
      context.Rax = S_OK;
    } else {
      // The function's own first byte back for one step (the trap flag),
      // from its start again.
      SIZE_T done = 0;
      ::WriteProcessMemory(child_.Process(), target.address, &target.original, 1, &done);
      ::FlushInstructionCache(child_.Process(), target.address, 1);
      // The processor has already passed the one-byte int3: for a target at 0x7000, RIP stands at
      // 0x7001 and has to go back.
      context.Rip = reinterpret_cast<std::uint64_t>(target.address);
      context.EFlags |= 0x100;
      // Remembered by thread, so that the single-step event can find which target to arm again.
      stepping_.emplace_back(thread_id, index);
    }
    ::SetThreadContext(thread, &context);
    // The call is stored before the event is continued, so Calls shows it before the child runs
    // on.
    const std::lock_guard<std::mutex> held(lock_);
    calls_.push_back(std::move(call));
  }
  ::CloseHandle(thread);
  return read;
}

void WatchedCalls::Answer(const DEBUG_EVENT& event) {
  DWORD answer = DBG_CONTINUE;
  switch (event.dwDebugEventCode) {
    case CREATE_PROCESS_DEBUG_EVENT:
      // The debugger owns the file handle that comes with this event and with each DLL load, and
      // has to close it. The process and thread handles in the event are closed by the system.
      if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
      break;
    case LOAD_DLL_DEBUG_EVENT:
      if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
      break;
    case EXCEPTION_DEBUG_EVENT: {
      const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
      const auto hit = std::find_if(targets_.begin(), targets_.end(), [&record](const Target& target) {
        return target.address == record.ExceptionAddress;
      });
      const auto step = std::find_if(stepping_.begin(), stepping_.end(),
                                     [&event](const auto& stepping) { return stepping.first == event.dwThreadId; });
      if (record.ExceptionCode == EXCEPTION_BREAKPOINT && !seen_loader_) {
        // The loader's own, once the program's imports are mapped.
        seen_loader_ = true;
        bool armed = true;
        // Arm stands first in the condition so that the remaining targets are still armed after
        // one has failed.
        for (Target& target : targets_) armed = Arm(target) && armed;
        const std::lock_guard<std::mutex> held(lock_);
        armed_ = armed;
      } else if (record.ExceptionCode == EXCEPTION_BREAKPOINT && hit != targets_.end()) {
        Take(event.dwThreadId, static_cast<std::size_t>(hit - targets_.begin()));
      } else if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && step != stepping_.end()) {
        Arm(targets_[step->second]);
        stepping_.erase(step);
      } else {
        answer = DBG_EXCEPTION_NOT_HANDLED;  // the program's own, as without a debugger
      }
      break;
    }
    default: break;
  }
  ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
}

}  // namespace tarnwick::testing
