// The in-memory loader's main test subject. Every export reports something
// the loader must have done: applied a relocation, bound an import, run the
// TLS callback or the entry point.
#include <windows.h>
#include <stdint.h>

int HelperByName(int value);
int HelperByOrdinal(int value);  // imported by ordinal: the helper exports it without a name

static int target = 1234;
// Holds an absolute address, so the image needs a base relocation for it.
static int* volatile pointer_to_target = &target;

static volatile LONG attach_count = 0;
static volatile LONG tls_attach_count = 0;
static volatile LONG tls_attach_before_main = -1;

static void NTAPI SampleTlsCallback(PVOID module, DWORD reason, PVOID reserved) {
  (void)module;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) InterlockedIncrement(&tls_attach_count);
}

// Pulls in the image's TLS directory and registers the callback in it.
extern const IMAGE_TLS_DIRECTORY _tls_used;
const void* volatile sample_keep_tls = &_tls_used;
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK sample_tls_callback = SampleTlsCallback;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    if (tls_attach_before_main < 0) tls_attach_before_main = tls_attach_count;
    InterlockedIncrement(&attach_count);
  }
  return TRUE;
}

int SampleRelocatedValue(void) { return *pointer_to_target; }
uintptr_t SampleTargetAddress(void) { return (uintptr_t)pointer_to_target; }
int SampleAttachCount(void) { return (int)attach_count; }
int SampleTlsAttachCount(void) { return (int)tls_attach_count; }
int SampleTlsCountSeenByDllMain(void) { return (int)tls_attach_before_main; }
int SampleCallByName(int value) { return HelperByName(value); }
int SampleCallByOrdinal(int value) { return HelperByOrdinal(value); }

