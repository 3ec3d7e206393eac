#pragma once

// What a process holds: its private bytes and its handles.

#include <windows.h>

#include <cstddef>

namespace tarnwick::testing {

struct Usage {
  std::size_t private_bytes = 0;
  unsigned long handles = 0;
};

// PROCESS_MEMORY_COUNTERS_EX.PrivateUsage and GetProcessHandleCount of
// `process` (which needs PROCESS_QUERY_INFORMATION and PROCESS_VM_READ). Where
// the system answers 0 for either (Wine fills neither), the same quantity is
// counted directly: committed private memory from the address space, and the
// process's entries in the system's handle table.
Usage SampleUsage(HANDLE process);

}  // namespace tarnwick::testing
