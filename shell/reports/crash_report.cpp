#include "shell/reports/crash_report.h"

#include <windows.h>

#include <dbghelp.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <string>

#include "webview2/base/handle.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

using webview2::w32::UniqueHandle;

// The report writer's stack: room for dbghelp's walk, reserved only. The
// program's default reservation (2 MiB) would be committed whole by Wine for a
// thread that waits all its life.
constexpr SIZE_T kWriterStack = 512 * 1024;

using MiniDumpWriteDumpProc = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                            PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

constexpr wchar_t kReportPrefix[] = L"tarnwick-crash-";
constexpr wchar_t kReportPattern[] = L"tarnwick-crash-*.dmp";
constexpr wchar_t kNoteName[] = L"last-crash-report.txt";
constexpr std::size_t kPathUnits = 1024;
// What a report keeps: the threads' stacks filtered down to what unwinding
// needs, and the modules without the folders they were loaded from (a user
// name is often one of them); never the heap, where the pages' data lives.
constexpr MINIDUMP_TYPE kDumpType =
    static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpFilterMemory | MiniDumpFilterModulePaths);
// The exception code a report of std::terminate records (STATUS_FATAL_APP_EXIT).
constexpr DWORD kTerminateCode = 0x40000015;
// How long a crashing thread waits for its report before the process ends
// anyway: under Wine, on a busy machine, a report takes half a minute.
constexpr DWORD kReportWaitMs = 120000;

// Everything a report needs, made ready beforehand: a crashed process may
// have a broken heap or hold the loader's lock, so a crashing thread
// allocates nothing and loads nothing. The report is written by a thread of
// its own, started when reports are armed: a thread that overflowed its stack
// has no room left for dbghelp. That thread loads dbghelp and makes room in
// the folder itself, beside the window's start rather than before it, and
// only then waits to be asked. Its handles live as long as the process.
struct Armed {
  wchar_t folder[kPathUnits] = {};
  MiniDumpWriteDumpProc write_dump = nullptr;  // set by the writer before it waits
  LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
  std::terminate_handler previous_terminate = nullptr;
  std::atomic<bool> entered{false};
  std::atomic<DWORD> writer_thread{0};
  HANDLE asked = nullptr;    // set by the first crashing thread
  HANDLE written = nullptr;  // set by the writer when the report is done, or when it can write none
  EXCEPTION_POINTERS* exception = nullptr;
  DWORD crashed_thread = 0;
};
Armed armed;

// A bounded wide-string builder on a fixed buffer; false once it overflows.
class Text {
 public:
  Text(wchar_t* buffer, std::size_t units) : buffer_(buffer), units_(units) { buffer_[0] = L'\0'; }
  Text& Add(const wchar_t* text) {
    for (; *text != L'\0'; ++text) Put(*text);
    return *this;
  }
  Text& Number(unsigned long value, int digits) {
    wchar_t reversed[24];
    int count = 0;
    do {
      reversed[count++] = static_cast<wchar_t>(L'0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 20);
    for (int i = count; i < digits; ++i) Put(L'0');
    while (count > 0) Put(reversed[--count]);
    return *this;
  }
  bool Fits() const { return fits_; }

 private:
  void Put(wchar_t unit) {
    if (length_ + 1 >= units_) {
      fits_ = false;
      return;
    }
    buffer_[length_++] = unit;
    buffer_[length_] = L'\0';
  }
  wchar_t* buffer_;
  std::size_t units_;
  std::size_t length_ = 0;
  bool fits_ = true;
};

// Deletes the oldest reports until `kept` remain. Names sort by time.
void PruneReports(int kept) noexcept {
  wchar_t pattern[kPathUnits];
  if (!Text(pattern, kPathUnits).Add(armed.folder).Add(L"\\").Add(kReportPattern).Fits()) return;
  for (int round = 0; round < 64; ++round) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    int count = 0;
    wchar_t oldest[MAX_PATH] = {};
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      ++count;
      if (oldest[0] == L'\0' || std::wcscmp(found.cFileName, oldest) < 0) {
        Text(oldest, MAX_PATH).Add(found.cFileName);
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    if (count <= kept) return;
    wchar_t path[kPathUnits];
    if (!Text(path, kPathUnits).Add(armed.folder).Add(L"\\").Add(oldest).Fits()) return;
    if (!::DeleteFileW(path)) return;
  }
}

void WriteNote(const wchar_t* name) noexcept {
  wchar_t path[kPathUnits];
  if (!Text(path, kPathUnits).Add(armed.folder).Add(L"\\").Add(kNoteName).Fits()) return;
  char bytes[MAX_PATH];
  DWORD length = 0;
  // The name is ASCII: the prefix, digits, hyphens and the extension.
  for (; name[length] != L'\0' && length < MAX_PATH - 1; ++length) bytes[length] = static_cast<char>(name[length]);
  const UniqueHandle note(
      ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!note) return;
  DWORD written = 0;
  ::WriteFile(note.get(), bytes, length, &written, nullptr);
}

void WriteReport(EXCEPTION_POINTERS* exception, DWORD crashed_thread) noexcept {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  wchar_t name[MAX_PATH];
  Text named(name, MAX_PATH);
  named.Add(kReportPrefix)
      .Number(now.wYear, 4)
      .Number(now.wMonth, 2)
      .Number(now.wDay, 2)
      .Add(L"-")
      .Number(now.wHour, 2)
      .Number(now.wMinute, 2)
      .Number(now.wSecond, 2)
      .Add(L"-")
      .Number(now.wMilliseconds, 3)
      .Add(L"-")
      .Number(::GetCurrentProcessId(), 1)
      .Add(L".dmp");
  wchar_t path[kPathUnits];
  if (!named.Fits() || !Text(path, kPathUnits).Add(armed.folder).Add(L"\\").Add(name).Fits()) return;
  UniqueHandle file(::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  MINIDUMP_EXCEPTION_INFORMATION where{};
  where.ThreadId = crashed_thread;
  where.ExceptionPointers = exception;
  where.ClientPointers = FALSE;
  const BOOL written = armed.write_dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), kDumpType,
                                        exception != nullptr ? &where : nullptr, nullptr, nullptr);
  file.reset();
  if (!written) {
    ::DeleteFileW(path);  // half a dump only misleads
    return;
  }
  WriteNote(name);
}

// The system's copy only: a dbghelp.dll beside the program or in the
// working folder would run inside every crash. Stays loaded for the
// process's life.
webview2::Error LoadDumpWriter() noexcept {
  HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dbghelp == nullptr) {
    const DWORD code = ::GetLastError();
    return webview2::Error::Win32("dbghelp.dll: " + webview2::w32::ErrorText(code), code);
  }
  armed.write_dump =
      reinterpret_cast<MiniDumpWriteDumpProc>(reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (armed.write_dump == nullptr) return webview2::Error("dbghelp.dll has no MiniDumpWriteDump");
  return {};
}

DWORD WINAPI ReportWriter(void*) {
  armed.writer_thread = ::GetCurrentThreadId();
  if (const webview2::Error error = LoadDumpWriter()) {
    // No report can be written: a crashing thread goes on at once.
    ::SetEvent(armed.written);
    webview2::log::Println("Warning: crash reports are off: " + error.message());
    return 0;
  }
  // Room for this run's report is made now: a crashing thread must not wait
  // for a search of the folder.
  PruneReports(kKeptCrashReports - 1);
  if (::WaitForSingleObject(armed.asked, INFINITE) != WAIT_OBJECT_0) return 0;
  WriteReport(armed.exception, armed.crashed_thread);
  ::SetEvent(armed.written);
  return 0;
}

// Runs on a crashing thread, whose stack may be all but used up: it only
// hands the exception to the writer and waits. The first thread to come asks
// for the report; one that comes while it is being written (a second crash
// at the same time) waits for that same report, within the same bound, so
// that the process ends with one whole report, not half of one. False for
// the writer itself, faulting while it writes: nothing can wait for it, and
// the previous handling goes on at once.
bool ReportOnce(EXCEPTION_POINTERS* exception) noexcept {
  if (::GetCurrentThreadId() == armed.writer_thread) return false;
  if (!armed.entered.exchange(true)) {
    armed.exception = exception;
    armed.crashed_thread = ::GetCurrentThreadId();
    if (!::SetEvent(armed.asked)) return true;
  }
  ::WaitForSingleObject(armed.written, kReportWaitMs);
  return true;
}

// A stack overflow is reported before any frame's handler is looked for:
// the search runs on what little stack is left, and under Wine it runs out
// before it reaches the unhandled-exception filter, leaving the process
// alive without the thread. No frame can recover from it, so once the
// report is written the process ends here, with the overflow's code.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  if (ReportOnce(exception)) ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  ReportOnce(exception);
  return armed.previous != nullptr ? armed.previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// An uncaught C++ exception or a noexcept function that throws ends here,
// with no exception for the filter: the report gets this thread's present
// state instead.
[[noreturn]] void OnTerminate() noexcept {
  CONTEXT context{};
  ::RtlCaptureContext(&context);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = kTerminateCode;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  EXCEPTION_POINTERS pointers{&record, &context};
  ReportOnce(&pointers);
  if (armed.previous_terminate != nullptr) armed.previous_terminate();
  std::abort();
}

bool IsReportName(const char* text, DWORD length) {
  constexpr char kPrefix[] = "tarnwick-crash-";
  constexpr DWORD kPrefixLength = sizeof kPrefix - 1;
  if (length <= kPrefixLength + 4 || std::string(text, kPrefixLength) != kPrefix) return false;
  if (std::string(text + length - 4, 4) != ".dmp") return false;
  for (DWORD i = kPrefixLength; i < length - 4; ++i) {
    if (!((text[i] >= '0' && text[i] <= '9') || text[i] == '-')) return false;
  }
  return true;
}

}  // namespace

webview2::Error armCrashReports(const std::string& folder) noexcept {
  try {
    auto wide = webview2::w32::StringToUtf16(folder);
    if (!wide) return webview2::Error("the crash report folder's path contains a NUL character");
    if (!Text(armed.folder, kPathUnits).Add(webview2::w32::Wide(*wide)).Fits()) {
      armed.folder[0] = L'\0';
      return webview2::Error("the crash report folder's path is too long");
    }
    armed.asked = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    armed.written = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // It runs on; nothing waits for it to end.
    const UniqueHandle writer(
        armed.asked != nullptr && armed.written != nullptr
            ? ::CreateThread(nullptr, kWriterStack, &ReportWriter, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
            : nullptr);
    if (!writer) {
      const DWORD code = ::GetLastError();
      for (HANDLE* event : {&armed.asked, &armed.written}) {
        if (*event != nullptr) ::CloseHandle(*event);
        *event = nullptr;
      }
      return webview2::Error::Win32("the crash report writer could not be started: " + webview2::w32::ErrorText(code),
                                    code);
    }
    ::AddVectoredExceptionHandler(1, &OnStackOverflow);
    armed.previous = ::SetUnhandledExceptionFilter(&OnUnhandledException);
    armed.previous_terminate = std::set_terminate(&OnTerminate);
    return {};
  } catch (...) {
    return webview2::Error("crash reports could not be set up: out of memory");
  }
}

std::optional<std::string> takeLastCrashReport(const std::string& folder) noexcept {
  try {
    auto wide = webview2::w32::StringToUtf16(folder + "\\last-crash-report.txt");
    if (!wide) return std::nullopt;
    const wchar_t* path = webview2::w32::Wide(*wide);
    UniqueHandle note(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!note) return std::nullopt;
    char bytes[MAX_PATH] = {};
    DWORD length = 0;
    const BOOL read = ::ReadFile(note.get(), bytes, sizeof bytes, &length, nullptr);
    note.reset();
    if (!::DeleteFileW(path)) return std::nullopt;
    if (!read || !IsReportName(bytes, length)) return std::nullopt;
    return std::string(bytes, length);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tarnwick
