/*
 * Wraps Win32 calls so that callers get plain values: UTF-8 text for an error code, a procedure
 * address or null, a window or an Error. When creating a window fails, its Error carries both the
 * system's text and the numeric code.
 */
#include "webview2/base/win32.h"

#include <string>

namespace webview2::w32 {

std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    text = Utf16ToString(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  // Reached when the system has no message for the code: 99999 would read "Windows error 99999".
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

FARPROC FindSystemProc(const wchar_t* dll, const char* name) noexcept {
  // Kept loaded for the rest of the process, as an imported DLL would be.
  HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module == nullptr ? nullptr : ::GetProcAddress(module, name);
}

Result<HWND> NewMessageWindow(const wchar_t* class_name, WNDPROC procedure, void* owner, const std::string& what) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  // A second window of the same class finds it registered and goes on; the class keeps the
  // procedure it was first registered with.
  if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    // Read before ErrorText runs, whose own Windows calls may change the last error.
    const DWORD code = ::GetLastError();
    return {nullptr, Error::Win32("register " + what + ": " + ErrorText(code), code)};
  }
  // The procedure receives owner in WM_NCCREATE, before this call returns.
  HWND window =
      ::CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, owner);
  if (window == nullptr) {
    const DWORD code = ::GetLastError();
    return {nullptr, Error::Win32("create " + what + ": " + ErrorText(code), code)};
  }
  return {window, Error()};
}

}  // namespace webview2::w32
