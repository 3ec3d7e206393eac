// Stands in for WebView2Loader.dll: exports the entry point, remembers its
// arguments and answers with a value that tells which copy was called.
#include <windows.h>
#include <stdint.h>

static uintptr_t last_arguments[4];

__declspec(dllexport) uintptr_t CreateCoreWebView2EnvironmentWithOptions(uintptr_t browser_folder,
                                                                         uintptr_t user_data_folder,
                                                                         uintptr_t options,
                                                                         uintptr_t handler) {
  last_arguments[0] = browser_folder;
  last_arguments[1] = user_data_folder;
  last_arguments[2] = options;
  last_arguments[3] = handler;
  if (browser_folder == 0xBAD) return 0x80004005u;  // E_FAIL, as a runtime that refuses
  return FAKE_RESULT;
}

__declspec(dllexport) uintptr_t FakeArgument(int index) { return last_arguments[index]; }
