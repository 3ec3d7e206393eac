#pragma once

// The calling thread's block at the program's TLS index, read the way code
// with implicit thread-local data reads it.
#include <windows.h>

#include <cstdint>

extern "C" ULONG _tls_index;

namespace tarnwick_test {

inline std::uint8_t* ProgramThreadBlock() {
  std::uint8_t** array;
  asm volatile("movq %%gs:0x58, %0" : "=r"(array));
  return array[_tls_index];
}

}  // namespace tarnwick_test
