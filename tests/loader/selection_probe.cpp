// A child program for the folder-layout tests: calls the process-wide
// CreateCoreWebView2EnvironmentWithOptions the way the browser embedding does
// and prints what came back, one line per call:
//   result=<low 32 bits, 8 hex digits> attempts=<in-memory loads> error=<text>
// "late" mode copies late.src beside itself as WebView2Loader.dll between two
// calls, as if a loader were installed while the program runs.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "loader/fake_handler.h"
#include "loader/test_files.h"
#include "webview2/webviewloader/module.h"

namespace {

void CallOnce(const wchar_t* profile, tarnwick_test::FakeHandler& handler) {
  auto [result, err] =
      webview2::webviewloader::CreateCoreWebView2EnvironmentWithOptions(nullptr, profile, nullptr, &handler);
  std::printf("result=%08lx attempts=%d error=%s\n", static_cast<unsigned long>(static_cast<std::uint32_t>(result)),
              webview2::webviewloader::ProcessLoaderSource().MemoryLoadAttempts(), err.message().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool late = argc > 1 && std::strcmp(argv[1], "late") == 0;
  // As in the program: the runtime serves a single-threaded apartment only.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring folder = tarnwick_test::ExeFolder();
  const std::wstring profile = folder + L"profile";
  tarnwick_test::FakeHandler handler;
  CallOnce(profile.c_str(), handler);
  if (late) {
    if (!::CopyFileW((folder + L"late.src").c_str(), (folder + L"WebView2Loader.dll").c_str(), TRUE)) {
      std::printf("copy failed: %lu\n", ::GetLastError());
      return 3;
    }
  }
  CallOnce(profile.c_str(), handler);
  return 0;
}
