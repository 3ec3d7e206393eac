#pragma once

// What the host and the embedding need from Windows beyond its own
// declarations: the system's text for an error code, UTF-16 at the call, and
// the procedures that not every supported Windows has.

#include <windows.h>

#include <string>

#include "webview2/base/error.h"
#include "webview2/base/utf16.h"

namespace webview2::w32 {

// Windows' own text for an error code ("The system cannot find the file
// specified."), without the trailing line break.
std::string ErrorText(DWORD code);

// The address of `name` in the system DLL `dll`, or null when this Windows
// lacks it. Only the system folder is searched: a DLL beside the program or on
// PATH could otherwise stand in for it.
FARPROC FindSystemProc(const wchar_t* dll, const char* name) noexcept;

// A procedure newer than the oldest Windows the program runs on, looked up on
// first use (once per process) through FindSystemProc.
template <typename Pointer>
Pointer LateProc(const wchar_t* dll, const char* name) noexcept {
  return reinterpret_cast<Pointer>(reinterpret_cast<void*>(FindSystemProc(dll, name)));
}

// A message-only window of `class_name` (registered on first use) for
// `owner`, which its procedure reads back with MessageWindowOwner. `what`
// names it in the error ("register the link receiver: ...").
Result<HWND> NewMessageWindow(const wchar_t* class_name, WNDPROC procedure, void* owner, const std::string& what);

// In a procedure of such a window: its owner, kept from WM_NCCREATE on.
template <typename Owner>
Owner* MessageWindowOwner(HWND window, UINT message, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// NUL-terminated UTF-16 as Windows wants it.
inline const wchar_t* Wide(const std::u16string& text) noexcept {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline std::string Utf16PtrToString(const wchar_t* units) {
  return Utf16PtrToString(reinterpret_cast<const char16_t*>(units));
}

}  // namespace webview2::w32
