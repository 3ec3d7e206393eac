/*
 * Installs a last-chance exception filter that writes a minidump, and lets a later run learn of it
 * through a small note file. armCrashReports fills the shared state in armed and installs the
 * filter as its last step. On a crash, OnUnhandledException runs WriteReport, which creates the
 * dump and then calls WriteNote and PruneReports, building paths with Text in stack buffers.
 * takeLastCrashReport uses none of the shared state, finding the note from the folder it is given,
 * so it does not depend on arming.
 */
#include "shell/crash_report.h"

#include <windows.h>

#include <dbghelp.h>

#include <atomic>
#include <cwchar>
#include <string>

#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

using MiniDumpWriteDumpProc = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                            PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

constexpr wchar_t kReportPrefix[] = L"tarnwick-crash-";
constexpr wchar_t kReportPattern[] = L"tarnwick-crash-*.dmp";
constexpr wchar_t kNoteName[] = L"last-crash-report.txt";
constexpr std::size_t kPathUnits = 1024;

// Everything the filter needs, made ready beforehand: a crashed process may
// have a broken heap or hold the loader's lock, so the filter allocates
// nothing and loads nothing.
struct Armed {
  wchar_t folder[kPathUnits] = {};
  MiniDumpWriteDumpProc write_dump = nullptr;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
  std::atomic<bool> entered{false};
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
  // Digits come out lowest first, so they are collected in reverse and padded on the left: 7 with
  // two digits gives "07", while a value with more digits is written whole.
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
    // One unit is kept for the terminator, so a buffer of 1024 takes 1023 characters. Text past
    // that is dropped and the buffer stays terminated, so callers must check Fits() before they
    // use a path.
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
  // Each round lists the folder afresh and deletes one file: with five reports and `kept` at 3,
  // two rounds delete and the third returns. The cap of 64 bounds the work done in a crashing
  // process.
  for (int round = 0; round < 64; ++round) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    int count = 0;
    wchar_t oldest[MAX_PATH] = {};
    do {
      // In a do-while, continue still evaluates the condition, so the search moves on to the next
      // file.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      ++count;
      // Text order is age order because the date and time fields are zero-padded to fixed widths;
      // unpadded, hour 10 would sort before hour 9.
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
  // CREATE_ALWAYS replaces an earlier note that was not taken, so the note names the latest
  // report.
  HANDLE note = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (note == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(note, bytes, length, &written, nullptr);
  ::CloseHandle(note);
}

void WriteReport(EXCEPTION_POINTERS* exception) noexcept {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  wchar_t name[MAX_PATH];
  Text named(name, MAX_PATH);
  named.Add(kReportPrefix)
      .Number(now.wYear, 4).Number(now.wMonth, 2).Number(now.wDay, 2).Add(L"-")
      .Number(now.wHour, 2).Number(now.wMinute, 2).Number(now.wSecond, 2).Add(L"-")
      .Number(now.wMilliseconds, 3).Add(L"-")
      .Number(::GetCurrentProcessId(), 1).Add(L".dmp");
  wchar_t path[kPathUnits];
  if (!named.Fits() || !Text(path, kPathUnits).Add(armed.folder).Add(L"\\").Add(name).Fits()) return;
  // CREATE_NEW fails when the name is taken, so an existing report is not overwritten.
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION where{};
  where.ThreadId = ::GetCurrentThreadId();
  where.ExceptionPointers = exception;
  where.ClientPointers = FALSE;
  const BOOL written = armed.write_dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal,
                                        exception != nullptr ? &where : nullptr, nullptr, nullptr);
  ::CloseHandle(file);
  if (!written) {
    ::DeleteFileW(path);  // half a dump only misleads
    return;
  }
  // Written after the dump is complete, so a failed dump leaves no note naming a deleted file.
  WriteNote(name);
  PruneReports(kKeptCrashReports);
}

// The exchange returns the old value, so just the first caller sees false and writes. With no
// previous filter, EXCEPTION_CONTINUE_SEARCH passes the exception on to the system's default
// handling.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  // Once per process: a fault while writing, or in a second thread at the
  // same time, goes straight on to the previous handling.
  if (!armed.entered.exchange(true)) WriteReport(exception);
  return armed.previous != nullptr ? armed.previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// Between prefix and extension just digits and hyphens pass, so an accepted name holds no path
// separator.
bool IsReportName(const char* text, DWORD length) {
  constexpr char kPrefix[] = "tarnwick-crash-";
  constexpr DWORD kPrefixLength = sizeof kPrefix - 1;
  // The prefix is 15 characters, so lengths up to 19 are refused. That leaves at least one
  // character in the middle and keeps the reads below inside `text`; the length test must come
  // first.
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
    // The system's copy only: a dbghelp.dll beside the program or in the
    // working folder would run inside every crash.
    HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dbghelp == nullptr) {
      const DWORD code = ::GetLastError();
      return webview2::Error::Win32("dbghelp.dll: " + webview2::w32::ErrorText(code), code);
    }
    armed.write_dump = reinterpret_cast<MiniDumpWriteDumpProc>(
        reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    if (armed.write_dump == nullptr) return webview2::Error("dbghelp.dll has no MiniDumpWriteDump");
    // Stays loaded for the process's life: the filter may need it at any time.
    PruneReports(kKeptCrashReports);
    // Installed last, because the filter uses armed.folder and armed.write_dump without checking
    // them.
    armed.previous = ::SetUnhandledExceptionFilter(&OnUnhandledException);
    return {};
  } catch (...) {
    return webview2::Error("crash reports could not be set up: out of memory");
  }
}

std::optional<std::string> takeLastCrashReport(const std::string& folder) noexcept {
  try {
    // This name must stay equal to kNoteName, or the note that WriteNote leaves is not found.
    auto wide = webview2::w32::StringToUtf16(folder + "\\last-crash-report.txt");
    if (!wide) return std::nullopt;
    const wchar_t* path = webview2::w32::Wide(*wide);
    HANDLE note = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note == INVALID_HANDLE_VALUE) return std::nullopt;
    char bytes[MAX_PATH] = {};
    DWORD length = 0;
    // WriteNote stores no terminator, so `length` alone marks where the name ends.
    const BOOL read = ::ReadFile(note, bytes, sizeof bytes, &length, nullptr);
    ::CloseHandle(note);
    if (!::DeleteFileW(path)) return std::nullopt;
    if (!read || !IsReportName(bytes, length)) return std::nullopt;
    return std::string(bytes, length);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tarnwick
