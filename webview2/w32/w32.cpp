/*
 * Defines the DLL and procedure objects through which Windows is called, and the lookups behind
 * them. The first call of a Proc goes through BindProc, which gets the module from
 * SystemDll::Handle and the address from GetProcAddress; the Proc then keeps the address. FindProc
 * takes the same path for TryResolve but reports failure as null. ErrorText supplies the wording
 * for the fatal messages.
 */
#include "webview2/w32/w32.h"

#include <string>

#include "webview2/log.h"

namespace webview2::w32 {

// The constexpr constructors only store names, so these objects and the Procs below are ready
// before dynamic initialisers run, and no DLL is loaded until it is needed.
SystemDll user32(L"user32.dll");
SystemDll kernel32(L"kernel32.dll");
SystemDll ole32(L"ole32.dll");
SystemDll gdi32(L"gdi32.dll");

HMODULE SystemDll::Handle() noexcept {
  HMODULE h = handle_.load(std::memory_order_acquire);
  if (h == nullptr) {
    // Threads that race here get the same module handle, so either store is right. A failure is
    // not stored: the next call tries again, and the last-error value is left for BindProc to
    // read.
    h = ::LoadLibraryExW(file_name_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (h != nullptr) handle_.store(h, std::memory_order_release);
  }
  return h;
}

std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system takes the address of the pointer, hence the cast, and the
  // buffer it allocates must go back through LocalFree. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, since no arguments are passed for them.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    text = Utf16ToString(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    ::LocalFree(buffer);
    // System messages end in a line break, which would split the log line they are put into.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

FARPROC BindProc(SystemDll& dll, const char* name) noexcept {
  HMODULE module = dll.Handle();
  if (module == nullptr) {
    // Read before the message is built, because the calls that build it may change the last-error
    // value.
    DWORD code = ::GetLastError();
    log::Fatal("Failed to load " + Utf16PtrToString(dll.FileName()) + ": " + ErrorText(code));
  }
  FARPROC address = ::GetProcAddress(module, name);
  if (address == nullptr) {
    DWORD code = ::GetLastError();
    log::Fatal(std::string("Failed to find ") + name + " procedure in " +
               Utf16PtrToString(dll.FileName()) + ": " + ErrorText(code));
  }
  return address;
}

FARPROC FindProc(SystemDll& dll, const char* name) noexcept {
  HMODULE module = dll.Handle();
  return module == nullptr ? nullptr : ::GetProcAddress(module, name);
}

// Each signature must match its export exactly: the address is cast to this type unchecked, and a
// mismatch would corrupt arguments or results.
Proc<int(int)> GetSystemMetrics(user32, "GetSystemMetrics");
Proc<HANDLE(HINSTANCE, const char16_t*, UINT, int, int, UINT)> LoadImageW(user32, "LoadImageW");
Proc<ATOM(const WndClassExW*)> RegisterClassExW(user32, "RegisterClassExW");
Proc<HWND(DWORD, const char16_t*, const char16_t*, DWORD, int, int, int, int, HWND, HMENU,
          HINSTANCE, void*)>
    CreateWindowExW(user32, "CreateWindowExW");
Proc<BOOL(HWND, int)> ShowWindow(user32, "ShowWindow");
Proc<BOOL(HWND)> UpdateWindow(user32, "UpdateWindow");
Proc<HWND(HWND)> SetFocus(user32, "SetFocus");
Proc<LRESULT(HWND, UINT, WPARAM, LPARAM)> DefWindowProcW(user32, "DefWindowProcW");
Proc<BOOL(HWND)> DestroyWindow(user32, "DestroyWindow");
Proc<void(int)> PostQuitMessage(user32, "PostQuitMessage");
// Only 64-bit user32 exports the two LongPtr names; 32-bit headers map them to the plain Long
// calls.
Proc<LONG_PTR(HWND, int)> GetWindowLongPtrW(user32, "GetWindowLongPtrW");
Proc<LONG_PTR(HWND, int, LONG_PTR)> SetWindowLongPtrW(user32, "SetWindowLongPtrW");
Proc<BOOL(Rect*, DWORD, BOOL)> AdjustWindowRect(user32, "AdjustWindowRect");
Proc<BOOL(HWND, HWND, int, int, int, int, UINT)> SetWindowPos(user32, "SetWindowPos");
Proc<BOOL(HWND, Rect*)> GetClientRect(user32, "GetClientRect");

Proc<UINT(HWND)> GetDpiForWindow(user32, "GetDpiForWindow");
Proc<HMONITOR(HWND, DWORD)> MonitorFromWindow(user32, "MonitorFromWindow");
Proc<BOOL(HMONITOR, MONITORINFO*)> GetMonitorInfoW(user32, "GetMonitorInfoW");
Proc<HBRUSH(COLORREF)> CreateSolidBrush(gdi32, "CreateSolidBrush");
Proc<BOOL(Msg*, HWND, UINT, UINT)> GetMessageW(user32, "GetMessageW");
Proc<BOOL(const Msg*)> TranslateMessage(user32, "TranslateMessage");
Proc<LRESULT(const Msg*)> DispatchMessageW(user32, "DispatchMessageW");
Proc<HWND(HWND, UINT)> GetAncestor(user32, "GetAncestor");
Proc<BOOL(HWND, Msg*)> IsDialogMessage(user32, "IsDialogMessage");
Proc<BOOL(HWND, UINT, WPARAM, LPARAM)> PostMessageW(user32, "PostMessageW");
Proc<BOOL(DWORD, UINT, WPARAM, LPARAM)> PostThreadMessageW(user32, "PostThreadMessageW");
Proc<DWORD()> GetCurrentThreadId(kernel32, "GetCurrentThreadId");
Proc<HRESULT(void*, DWORD)> CoInitializeEx(ole32, "CoInitializeEx");

}  // namespace webview2::w32
