// The faults a bug would make, for the test build of Tarnwick.exe that ends
// with one once its window was closed (TARNWICK_FAULT_AFTER_CLOSE). The
// fault is chosen by TARNWICK_TEST_FAULT; an access violation by default.

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

void tarnwickTestFault();

namespace {

// Read at run time, so the compiler can neither drop the faults nor see
// that the recursion never ends.
volatile std::uintptr_t nowhere = 0;
volatile bool recurse = true;

void AccessViolation() {
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}

// Each call keeps a frame of its own: a buffer written before the next call
// and read after it, so the calls cannot become a loop.
__attribute__((noinline)) int RecurseWithoutEnd(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  const int deeper = recurse ? RecurseWithoutEnd(depth + 1) : 0;
  return deeper + frame[(depth * 7) % sizeof frame];
}

__attribute__((noinline)) void Throw() {
  throw std::runtime_error("a test build's uncaught exception");
}

void ThrowThroughNoexcept() noexcept {
  Throw();
}

}  // namespace

void tarnwickTestFault() {
  char kind[32] = {};
  const DWORD length = ::GetEnvironmentVariableA("TARNWICK_TEST_FAULT", kind, sizeof kind);
  const std::string_view fault(kind, length < sizeof kind ? length : 0);
  if (fault == "stack-overflow") {
    RecurseWithoutEnd(0);
  } else if (fault == "noexcept") {
    ThrowThroughNoexcept();
  } else if (fault == "uncaught") {
    Throw();
  } else {
    AccessViolation();
  }
}
