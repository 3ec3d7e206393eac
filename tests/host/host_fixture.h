#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/host/recording_browser.h"
#include "webview2/host/host.h"

namespace webview2::testing {

// Pumps the thread's messages until none is left.
inline void pumpPending() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// A message loop that is not the host's: takes and dispatches every message
// until `done` holds or two seconds pass.
inline void pumpUntil(const std::function<bool()>& done) {
  MSG msg;
  const DWORD deadline = ::GetTickCount() + 2000;
  while (!done() && ::GetTickCount() < deadline) {
    if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    } else {
      ::Sleep(1);
    }
  }
}

// Destroying a host window posts the quit message; tests that look for one, or
// run a loop, start from none.
inline void discardQuit() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

inline HostOptions defaultHostOptions() {
  HostOptions options;
  options.Autofocus = true;
  options.MainWindow.Title = "Tarnwick test";
  options.MainWindow.Width = 800;
  options.MainWindow.Height = 600;
  options.MainWindow.Center = true;
  return options;
}

// A host with a recording browser. As in the product, both live until the
// process ends (the window registry keeps pointing at the host).
struct HostUnderTest {
  RecordingBrowser* browser;
  webview* host;
};

inline HostUnderTest makeHost(const HostOptions& options = defaultHostOptions(),
                              const std::function<void(RecordingBrowser&)>& prepare = {}) {
  auto* recorder = new RecordingBrowser();
  if (prepare) prepare(*recorder);
  webview* host = newHost(options, *recorder);
  return {recorder, host};
}

inline RECT windowRect(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return r;
}

}  // namespace webview2::testing
