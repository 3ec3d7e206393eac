// Stands in for WebView2Loader.dll: exports the entry point, remembers its
// arguments and answers with a value that tells which copy was called. Once
// its code runs it leaves a marker file, named by TARNWICK_LOADER_MARKER with
// "-" and its answer after it ("...-0x1D15C"), so a test can tell whether a
// copy was loaded at all and which.
#include <windows.h>
#include <stdint.h>

#define WIDE_TEXT(x) L## #x
#define RESULT_TEXT(x) WIDE_TEXT(x)

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  wchar_t marker[MAX_PATH + 16];
  const DWORD length = GetEnvironmentVariableW(L"TARNWICK_LOADER_MARKER", marker, MAX_PATH);
  if (reason == DLL_PROCESS_ATTACH && length > 0 && length < MAX_PATH) {
    lstrcatW(marker, L"-" RESULT_TEXT(FAKE_RESULT));
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return TRUE;
}

static uintptr_t last_arguments[4];

__declspec(dllexport) uintptr_t
    CreateCoreWebView2EnvironmentWithOptions(uintptr_t browser_folder, uintptr_t user_data_folder, uintptr_t options,
                                             uintptr_t handler) {
  last_arguments[0] = browser_folder;
  last_arguments[1] = user_data_folder;
  last_arguments[2] = options;
  last_arguments[3] = handler;
  if (browser_folder == 0xBAD) return 0x80004005u;  // E_FAIL, as a runtime that refuses
  return FAKE_RESULT;
}

__declspec(dllexport) uintptr_t FakeArgument(int index) {
  return last_arguments[index];
}
