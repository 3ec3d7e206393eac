#include "tests/support/watched_calls.h"

namespace tarnwick::testing {
namespace {

// A wide string of the child's, read one unit at a time: it may end just
// before memory that cannot be read.
std::wstring ReadText(HANDLE process, std::uint64_t address) {
  std::wstring text;
  if (address == 0) return text;
  constexpr std::size_t kLongest = 32768;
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
    : target_(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(module), function))),
      started_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WatchedCalls::~WatchedCalls() {
  if (thread_ != nullptr) {
    if (::WaitForSingleObject(child_.Process(), 0) == WAIT_TIMEOUT) ::TerminateProcess(child_.Process(), 99);
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
  }
  if (started_ != nullptr) ::CloseHandle(started_);
}

bool WatchedCalls::Start(const std::wstring& program, const std::wstring& arguments,
                         const std::vector<EnvironmentChange>& changes) {
  if (target_ == nullptr || started_ == nullptr || thread_ != nullptr) return false;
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
    Answer(event);
    if (ended) return;
  }
}

void WatchedCalls::Answer(const DEBUG_EVENT& event) {
  DWORD answer = DBG_CONTINUE;
  switch (event.dwDebugEventCode) {
    case CREATE_PROCESS_DEBUG_EVENT:
      if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
      break;
    case LOAD_DLL_DEBUG_EVENT:
      if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
      break;
    case EXCEPTION_DEBUG_EVENT: {
      const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
      if (record.ExceptionCode == EXCEPTION_BREAKPOINT && !seen_loader_) {
        // The loader's own, once the program's imports are mapped.
        seen_loader_ = true;
        const BYTE int3 = 0xCC;
        SIZE_T written = 0;
        const bool armed = ::WriteProcessMemory(child_.Process(), target_, &int3, 1, &written) && written == 1;
        ::FlushInstructionCache(child_.Process(), target_, 1);
        const std::lock_guard<std::mutex> held(lock_);
        armed_ = armed;
      } else if (record.ExceptionCode == EXCEPTION_BREAKPOINT && record.ExceptionAddress == target_) {
        HANDLE thread = ::OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId);
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        if (thread != nullptr && ::GetThreadContext(thread, &context)) {
          Call call{ReadText(child_.Process(), context.Rcx), context.Rdx};
          // Returns to the caller with S_OK, as if the function had run.
          std::uint64_t back = 0;
          SIZE_T read = 0;
          ::ReadProcessMemory(child_.Process(), reinterpret_cast<const void*>(context.Rsp), &back, sizeof back, &read);
          context.Rip = back;
          context.Rsp += sizeof back;
          context.Rax = S_OK;
          ::SetThreadContext(thread, &context);
          const std::lock_guard<std::mutex> held(lock_);
          calls_.push_back(std::move(call));
        }
        if (thread != nullptr) ::CloseHandle(thread);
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
