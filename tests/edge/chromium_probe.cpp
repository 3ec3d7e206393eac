// A program that embeds the browser once, for the cases that end the
// process: the test reads its exit status and its last log line. The
// simulated runtime beside it is its WebView2Loader.dll.
//
//   edge_chromium_probe <case>
//   embed      start-up step, Embed; exit 0 when it succeeded, 3 when the loader
//              refused, 1 when the browser could not be made
//   eval-nul   as embed, then Eval of a script with a NUL in it
//   restart    as embed, then the start page and its events, with a navigation
//              predicate that allows every page, so that a browser which
//              replaces a failed one goes back to it
//   com-mta    the thread joins the multi-threaded apartment first, then the start-up step
//   no-com     Embed without the start-up step

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <memory>

#include "webview2/edge/chromium.h"
#include "webview2/host/dispatch_queue.h"
#include "webview2/webview.h"
#include "webview2/base/log.h"

namespace {

[[noreturn]] void Exit(UINT status) {
  std::fflush(stderr);
  ExitProcess(status);
}

// The host's queue for work the embedding defers, woken by a thread message.
webview2::DispatchQueue deferred([thread = GetCurrentThreadId()] {
  return PostThreadMessageW(thread, WM_APP, 0, 0) != 0;
});

void PumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG message;
  while (GetTickCount() - start < milliseconds) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.hwnd == nullptr && message.message == WM_APP) deferred.Drain();
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "com-mta") {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    webview2::InitializeComOnThisThread();
    Exit(0);
  }
  HWND window = nullptr;
  if (mode == "no-com") {
    // No window either: under Wine the first window of a thread makes it a
    // single-threaded apartment on its own, which Windows does not do.
  } else {
    webview2::InitializeComOnThisThread();
    window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  webview2::HostOptions options;
  options.DataPath = "C:\\probe-profile";
  if (mode == "restart") options.NavigationAllowed = [](std::string_view) { return true; };
  auto chromium = std::make_unique<webview2::edge::Chromium>(
      std::move(options),
      webview2::edge::HostLink{.PageMessage = nullptr,
                               .PageFullScreen = nullptr,
                               .RunLater = [](std::function<void()> work) { return deferred.Push(std::move(work)); }});
  if (webview2::Error failed = chromium->Embed(window)) {
    // As the shell logs a failed start-up: the lines that led to it, then its own.
    std::vector<std::string> lines;
    for (webview2::Error e = failed; e; e = e.unwrap()) lines.push_back(e.message());
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) webview2::log::Println(*line);
    // A loader that refused is the start-up's own answer; anything else ended the browser.
    Exit(failed.unwrap() ? 3 : 1);
  }
  if (mode == "eval-nul") chromium->Eval(std::string("a\0b", 3));
  if (mode == "restart") {
    chromium->Navigate("https://app.test/start");
    PumpFor(2000);
  }
  if (webview2::Error ended = chromium->Failure()) {
    for (webview2::Error e = ended.unwrap(); e; e = e.unwrap()) webview2::log::Println(e.message());
    webview2::log::Println(ended.message());
    Exit(1);
  }
  Exit(mode == "embed" ? 0 : 4);
}
