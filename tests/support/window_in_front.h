#pragma once

// Another program's window, as a user's other work would be: a plain
// window over `behind`, made the foreground window. The caller pumps this
// thread's messages while it is up, and destroys it.

#include <windows.h>

namespace tarnwick::testing {

inline LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Null when it could not be created.
inline HWND WindowInFrontOf(HWND behind) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = PlainWindowProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"TarnwickTestsOtherWindow";
  ::RegisterClassW(&window_class);
  RECT frame{};
  ::GetWindowRect(behind, &frame);
  HWND other =
      ::CreateWindowExW(0, window_class.lpszClassName, L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        frame.left + 100, frame.top + 100, 400, 300, nullptr, nullptr, window_class.hInstance, nullptr);
  if (other != nullptr) ::SetForegroundWindow(other);
  return other;
}

}  // namespace tarnwick::testing
