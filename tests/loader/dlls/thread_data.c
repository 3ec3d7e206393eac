// A DLL with implicit thread-local data, built with clang: its code reaches
// the data the way Microsoft's loader image does, through gs:[0x58] at the
// index stored at the TLS directory's AddressOfIndex plus an offset from the
// start of its template. GCC would emit emulated TLS instead.
//
// THREAD_DATA_BYTES sets the size of the zeroed array; the "big" variant asks
// for more than the program reserves and must be refused before any of its
// code runs, which its TLS callback and DllMain would betray through the
// process environment.
#include <windows.h>
#include <stdint.h>

#ifndef THREAD_DATA_BYTES
#define THREAD_DATA_BYTES 48
#endif

__thread int thread_value = 0x5EED;
__thread unsigned char thread_bytes[THREAD_DATA_BYTES];
// An initialiser that holds an address of the image's own: the template
// carries a base relocation for it.
static int pointed_at = 0x7A7;
__thread int* thread_pointer = &pointed_at;

static void NTAPI ThreadDataTlsCallback(PVOID module, DWORD reason, PVOID reserved) {
  (void)module;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableA("TARNWICK_THREAD_DATA_CALLBACK_RAN", "1");
}

extern const IMAGE_TLS_DIRECTORY _tls_used;
const void* volatile thread_data_keep_tls = &_tls_used;
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK thread_data_tls_callback = ThreadDataTlsCallback;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableA("TARNWICK_THREAD_DATA_ENTRY_RAN", "1");
  return TRUE;
}

__declspec(dllexport) int ThreadValue(void) { return thread_value; }

// Writes every byte of the image's thread-local data on the calling thread.
__declspec(dllexport) void WriteThreadData(int value) {
  thread_value = value;
  for (int i = 0; i < THREAD_DATA_BYTES; ++i) ((volatile unsigned char*)thread_bytes)[i] = 0xA5;
}

// 1 when the zeroed array reads as zero on the calling thread.
__declspec(dllexport) int ThreadBytesAreZero(void) {
  for (int i = 0; i < THREAD_DATA_BYTES; ++i) {
    if (thread_bytes[i] != 0) return 0;
  }
  return 1;
}

// Where the calling thread's copy of the data lies.
__declspec(dllexport) uintptr_t ThreadValueAddress(void) { return (uintptr_t)&thread_value; }

// 1 when the calling thread's copy of the pointer points at the image's own
// data where the image lies now.
__declspec(dllexport) int ThreadPointerIsRelocated(void) { return thread_pointer == &pointed_at && *thread_pointer == 0x7A7; }
