// The floor for the program's own size, start and memory: the least a Win32
// program that shows one window does, built with the same toolchain and flags
// as Tarnwick.exe. When TARNWICK_BENCH_SHOWN names a file, the system time at
// which the window has been shown is written there (100 ns units, as FILETIME
// counts), so that the start can be measured from outside.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void ReportShown(std::uint64_t shown_at) {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetEnvironmentVariableW(L"TARNWICK_BENCH_SHOWN", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  FILE* file = _wfopen(path, L"w");
  if (file == nullptr) return;
  std::fprintf(file, "%llu\n", static_cast<unsigned long long>(shown_at));
  std::fclose(file);
}

}  // namespace

int main() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"bare_window";
  if (::RegisterClassExW(&window_class) == 0) return 1;

  const int width = 1440;
  const int height = 960;
  HWND window = ::CreateWindowExW(
      0, L"bare_window", L"Bare", WS_OVERLAPPEDWINDOW, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
      (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);
  FILETIME shown{};
  ::GetSystemTimePreciseAsFileTime(&shown);
  ReportShown((static_cast<std::uint64_t>(shown.dwHighDateTime) << 32) | shown.dwLowDateTime);

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
