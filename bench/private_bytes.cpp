// Prints the private bytes (committed private memory) of the first running
// process with the given image name, as "<bytes>", for benchmarks driven
// from outside the Windows session (bench/update_check_memory.py). Exit 1
// when no such process runs.
//
//   private_bytes <image name, e.g. Tarnwick.exe>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

#include "tests/support/process_usage.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: private_bytes <image name>\n");
    return 2;
  }
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0; more = ::Process32NextW(snapshot, &entry)) {
    if (::_wcsicmp(entry.szExeFile, argv[1]) == 0) found = entry.th32ProcessID;
  }
  ::CloseHandle(snapshot);
  if (found == 0) return 1;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, found);
  if (process == nullptr) return 1;
  const std::size_t bytes = tarnwick::testing::SampleUsage(process).private_bytes;
  ::CloseHandle(process);
  std::printf("%zu\n", bytes);
  return bytes == 0 ? 1 : 0;
}
