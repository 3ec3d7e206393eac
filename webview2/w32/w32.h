#pragma once

// The Windows procedures that the host and the embedding call, each bound by
// name on its first call from a DLL that is loaded only from the system folder
// (never the program's folder, the current folder or PATH, where a planted DLL
// could stand in for it). A procedure that cannot be bound ends the program
// with an error line.

#include <windows.h>

// Our own declarations below carry these names; the ANSI/Unicode macros would
// rename them.
#undef IsDialogMessage
#undef GetWindowLong
#undef SetWindowLong

#include <atomic>
#include <cstdint>

#include "webview2/w32/records.h"
#include "webview2/w32/utf16.h"

namespace webview2::w32 {

// A system DLL, loaded on first use and kept for the life of the process.
class SystemDll {
 public:
  constexpr explicit SystemDll(const wchar_t* file_name) noexcept : file_name_(file_name) {}
  SystemDll(const SystemDll&) = delete;
  SystemDll& operator=(const SystemDll&) = delete;

  HMODULE Handle() noexcept;
  const wchar_t* FileName() const noexcept { return file_name_; }

 private:
  const wchar_t* file_name_;
  std::atomic<HMODULE> handle_{nullptr};
};

// The address of `name` in `dll`; ends the program with an error line when the
// DLL or the procedure cannot be found.
FARPROC BindProc(SystemDll& dll, const char* name) noexcept;
// The same, but null when the DLL or the procedure cannot be found.
FARPROC FindProc(SystemDll& dll, const char* name) noexcept;

template <typename Signature>
class Proc;

template <typename R, typename... Args>
class Proc<R(Args...)> {
 public:
  using Pointer = R(WINAPI*)(Args...);

  constexpr Proc(SystemDll& dll, const char* name) noexcept : dll_(dll), name_(name) {}
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;

  R operator()(Args... args) const noexcept { return Resolve()(args...); }

  Pointer Resolve() const noexcept {
    Pointer p = address_.load(std::memory_order_acquire);
    if (p == nullptr) {
      // Two threads may bind at once; both find the same address.
      p = reinterpret_cast<Pointer>(reinterpret_cast<void*>(BindProc(dll_, name_)));
      address_.store(p, std::memory_order_release);
    }
    return p;
  }

  // For procedures newer than the oldest Windows the program runs on: the
  // address, or null when this system lacks it (looked up once either way).
  Pointer TryResolve() const noexcept {
    if (!looked_up_.load(std::memory_order_acquire)) {
      Pointer p = address_.load(std::memory_order_acquire);
      if (p == nullptr) p = reinterpret_cast<Pointer>(reinterpret_cast<void*>(FindProc(dll_, name_)));
      address_.store(p, std::memory_order_release);
      looked_up_.store(true, std::memory_order_release);
    }
    return address_.load(std::memory_order_acquire);
  }

 private:
  SystemDll& dll_;
  const char* name_;
  mutable std::atomic<Pointer> address_{nullptr};
  mutable std::atomic<bool> looked_up_{false};
};

extern SystemDll user32;
extern SystemDll kernel32;
extern SystemDll ole32;
extern SystemDll gdi32;

// Window classes, windows, icons, metrics.
extern Proc<int(int)> GetSystemMetrics;
extern Proc<HANDLE(HINSTANCE, const char16_t*, UINT, int, int, UINT)> LoadImageW;
extern Proc<ATOM(const WndClassExW*)> RegisterClassExW;
extern Proc<HWND(DWORD, const char16_t*, const char16_t*, DWORD, int, int, int, int, HWND, HMENU,
                 HINSTANCE, void*)>
    CreateWindowExW;
extern Proc<BOOL(HWND, int)> ShowWindow;
extern Proc<BOOL(HWND)> UpdateWindow;
extern Proc<HWND(HWND)> SetFocus;

// Window procedure.
extern Proc<LRESULT(HWND, UINT, WPARAM, LPARAM)> DefWindowProcW;
extern Proc<BOOL(HWND)> DestroyWindow;
extern Proc<void(int)> PostQuitMessage;

// Styles and sizes.
extern Proc<LONG_PTR(HWND, int)> GetWindowLongPtrW;
extern Proc<LONG_PTR(HWND, int, LONG_PTR)> SetWindowLongPtrW;
extern Proc<BOOL(Rect*, DWORD, BOOL)> AdjustWindowRect;
extern Proc<BOOL(HWND, HWND, int, int, int, int, UINT)> SetWindowPos;
extern Proc<BOOL(HWND, Rect*)> GetClientRect;

// Scale, monitors and the window's own background; called through TryResolve,
// since a system without them still gets a window.
extern Proc<UINT(HWND)> GetDpiForWindow;
extern Proc<HMONITOR(HWND, DWORD)> MonitorFromWindow;
extern Proc<BOOL(HMONITOR, MONITORINFO*)> GetMonitorInfoW;
extern Proc<HBRUSH(COLORREF)> CreateSolidBrush;

// Message loop and posting.
extern Proc<BOOL(Msg*, HWND, UINT, UINT)> GetMessageW;
extern Proc<BOOL(const Msg*)> TranslateMessage;
extern Proc<LRESULT(const Msg*)> DispatchMessageW;
extern Proc<HWND(HWND, UINT)> GetAncestor;
// Bound under the export name "IsDialogMessage" exactly.
extern Proc<BOOL(HWND, Msg*)> IsDialogMessage;
extern Proc<BOOL(HWND, UINT, WPARAM, LPARAM)> PostMessageW;
extern Proc<BOOL(DWORD, UINT, WPARAM, LPARAM)> PostThreadMessageW;

// Kernel and COM.
extern Proc<DWORD()> GetCurrentThreadId;
extern Proc<HRESULT(void*, DWORD)> CoInitializeEx;

// Per-window data through the 64-bit accessors.
LONG_PTR GetWindowLong(HWND window, int index) noexcept;
LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value) noexcept;

// Windows' own text for an error code ("The system cannot find the file
// specified."), without the trailing line break.
std::string ErrorText(DWORD code);

// NUL-terminated UTF-16 as Windows wants it.
inline const wchar_t* Wide(const std::u16string& text) noexcept {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline std::string Utf16PtrToString(const wchar_t* units) {
  return Utf16PtrToString(reinterpret_cast<const char16_t*>(units));
}

}  // namespace webview2::w32
