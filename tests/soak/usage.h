#pragma once

// What the process holds: its private bytes and its handles.

#include <cstddef>

namespace soak {

struct Usage {
  std::size_t private_bytes = 0;
  unsigned long handles = 0;
};

// PROCESS_MEMORY_COUNTERS_EX.PrivateUsage and GetProcessHandleCount. Where
// the system answers 0 for either (Wine fills neither), the same quantity is
// counted directly: committed private memory from the address space, and
// this process's entries in the system's handle table.
Usage SampleUsage();

}  // namespace soak
