// The test's Network List Manager as an in-process COM server, for the test
// that registers it on the machine in place of Wine's (whose events never
// come) while the shipped program runs: the program's creation gets the
// fake, and each time the test sets the named event the program's
// environment names (TARNWICK_FAKE_NETWORK_BACK), every sink advised hears
// that the internet is back, on the thread that advised it, as the real
// manager's marshalled call arrives.

#include <windows.h>

#include <string>

#include "tests/edge/fake_network_list.h"

namespace {

constexpr UINT kRaise = WM_APP + 1;

chromium_test::FakeNetworkList* list = nullptr;  // the process's, never freed: it ends with it
HWND relay = nullptr;

LRESULT CALLBACK RelayProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRaise && list != nullptr) {
    list->Raise(static_cast<NLM_CONNECTIVITY>(NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK));
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI WaitForTheWord(void* event) {
  while (::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE) == WAIT_OBJECT_0) {
    ::PostMessageW(relay, kRaise, 0, 0);
  }
  return 0;
}

// On the thread of the first creation, the program's window thread.
bool Begin() {
  wchar_t name[256] = {};
  if (::GetEnvironmentVariableW(L"TARNWICK_FAKE_NETWORK_BACK", name, 256) == 0) return false;
  HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, name);
  if (event == nullptr) return false;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = RelayProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"TarnwickTestNetworkRelay";
  ::RegisterClassW(&window_class);
  relay = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            window_class.hInstance, nullptr);
  if (relay == nullptr) return false;
  HANDLE thread = ::CreateThread(nullptr, 0, WaitForTheWord, event, 0, nullptr);
  if (thread == nullptr) return false;
  ::CloseHandle(thread);
  list = new chromium_test::FakeNetworkList(false);
  return true;
}

}  // namespace

extern "C" HRESULT WINAPI FakeDllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_NetworkListManager)) return CLASS_E_CLASSNOTAVAILABLE;
  if (list == nullptr && !Begin()) return E_UNEXPECTED;
  return list->ClassObject()->QueryInterface(iid, out);
}

extern "C" HRESULT WINAPI FakeDllCanUnloadNow() {
  return S_FALSE;  // its sinks are held for the process's run
}
