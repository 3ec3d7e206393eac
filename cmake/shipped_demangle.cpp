// Linked into the shipped programs (tarnwick_shipped_program): the C++
// runtime's demangler, which only the default terminate handler calls, to
// print the type of an exception nothing caught, is 45 KB of the download.
// In its place this one declines every name (status -2: not a mangled name),
// and the handler prints the type as it is mangled ("St13runtime_error"
// for std::runtime_error); everything else about terminating is unchanged.
#include <cstddef>

extern "C" char* __cxa_demangle(const char*, char*, std::size_t*, int* status) {
  if (status != nullptr) *status = -2;
  return nullptr;
}
