// The faults a bug would make, for the test build of Tarnwick.exe that ends
// with one once its window was closed (TARNWICK_FAULT_AFTER_CLOSE). The
// fault is chosen by TARNWICK_TEST_FAULT; an access violation by default.
// "at-once:<fault>" faults two threads at the same moment: this one with an
// access violation, another with <fault>.
//
// Whatever the fault, another thread waits meanwhile with a known text on its
// stack, and a known text lies in the heap: what a report must not keep
// (tests/shell/reports/log_file_process_test.cpp looks for both).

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

void Fault(std::string_view fault) {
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

// Released by one store, so both threads fault within microseconds.
volatile LONG released = 0;

DWORD WINAPI FaultWhenReleased(void* fault) {
  while (released == 0) YieldProcessor();
  Fault(*static_cast<const std::string_view*>(fault));
  return 0;
}

// The texts are kept reversed in the program and turned round at run time,
// read through volatile so that the compiler cannot write them out whole as
// constants: only the stack and the heap ever hold them the right way round.
constexpr char kStackTextReversed[] = "KCATS-REDNATSYB-EHT-NO-KCIWNRAT";  // TARNWICK-ON-THE-BYSTANDER-STACK
constexpr char kHeapTextReversed[] = "PAEH-EHT-NI-KCIWNRAT";              // TARNWICK-IN-THE-HEAP

void Unreverse(const char* reversed, std::size_t length, volatile char* out) {
  const volatile char* source = reversed;
  for (std::size_t i = 0; i < length; ++i) out[i] = source[length - 1 - i];
  out[length] = '\0';
}

volatile char* heap_text = nullptr;

DWORD WINAPI Bystander(void* ready) {
  volatile char text[sizeof kStackTextReversed];
  Unreverse(kStackTextReversed, sizeof kStackTextReversed - 1, text);
  ::SetEvent(static_cast<HANDLE>(ready));
  ::Sleep(INFINITE);
  return text[0];
}

void StartBystander() {
  const std::size_t length = sizeof kHeapTextReversed - 1;
  heap_text = static_cast<volatile char*>(::HeapAlloc(::GetProcessHeap(), 0, length + 1));
  if (heap_text != nullptr) Unreverse(kHeapTextReversed, length, heap_text);
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = ::CreateThread(nullptr, 0, &Bystander, ready, 0, nullptr);
  if (thread != nullptr) {
    ::WaitForSingleObject(ready, 10000);
    ::CloseHandle(thread);
  }
  ::CloseHandle(ready);
}

}  // namespace

void tarnwickTestFault() {
  char kind[32] = {};
  const DWORD length = ::GetEnvironmentVariableA("TARNWICK_TEST_FAULT", kind, sizeof kind);
  std::string_view fault(kind, length < sizeof kind ? length : 0);
  StartBystander();
  constexpr std::string_view kAtOnce = "at-once:";
  if (fault.substr(0, kAtOnce.size()) == kAtOnce) {
    static std::string_view other;
    other = fault.substr(kAtOnce.size());
    HANDLE thread = ::CreateThread(nullptr, 0, &FaultWhenReleased, &other, 0, nullptr);
    if (thread != nullptr) ::CloseHandle(thread);
    ::Sleep(50);  // the other thread is spinning by now
    ::InterlockedExchange(&released, 1);
    AccessViolation();
  }
  Fault(fault);
}
