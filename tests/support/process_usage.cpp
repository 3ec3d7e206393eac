/*
 * Measures a process through the regular system calls first and counts by hand whatever they leave
 * at zero. SampleUsage starts from a zeroed Usage, so a failed call and an answer of 0 take the
 * same path to a fallback. One fallback walks the address space region by region, the other
 * filters the system-wide handle list by process id.
 */
#include "tests/support/process_usage.h"

// After windows.h, whose types it uses.
#include <psapi.h>

#include <vector>

namespace tarnwick::testing {
namespace {

std::size_t CommittedPrivateBytes(HANDLE process) {
  std::size_t total = 0;
  MEMORY_BASIC_INFORMATION region{};
  // Each step goes to the end of the region just reported, so none is counted twice; the walk ends
  // when the query fails beyond the last region.
  for (const char* at = nullptr; VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
  }
  return total;
}

// SYSTEM_HANDLE_INFORMATION (class 16), as published.
struct HandleEntry {
  ULONG process_id;
  BYTE object_type;
  BYTE flags;
  USHORT handle;
  void* object;
  ACCESS_MASK access;
};
struct HandleTable {
  ULONG count;
  // Declared with one element, but `count` entries follow in the buffer.
  HandleEntry entries[1];
};

unsigned long HandlesInSystemTable(DWORD process_id) {
  using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<char> buffer(1 << 16);
  LONG status;
  ULONG needed = 0;
  // The table's size is not known beforehand, so the buffer doubles from 64 KiB until the answer
  // fits.
  while ((status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) == kInfoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status < 0) return 0;
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  unsigned long own = 0;
  for (ULONG i = 0; i < table->count; ++i) {
    if (table->entries[i].process_id == process_id) ++own;
  }
  return own;
}

}  // namespace

Usage SampleUsage(HANDLE process) {
  Usage usage;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
    usage.private_bytes = counters.PrivateUsage;
  }
  if (usage.private_bytes == 0) usage.private_bytes = CommittedPrivateBytes(process);
  DWORD handles = 0;
  if (GetProcessHandleCount(process, &handles)) usage.handles = handles;
  if (usage.handles == 0) usage.handles = HandlesInSystemTable(GetProcessId(process));
  return usage;
}

}  // namespace tarnwick::testing
