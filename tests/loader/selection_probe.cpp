// A child program for the folder-layout tests: calls the process-wide
// CreateCoreWebView2EnvironmentWithOptions the way the browser embedding does
// and prints what came back, one line per call:
//   result=<low 32 bits, 8 hex digits> attempts=<in-memory loads> disk=<0|1> error=<text>
// (disk=1: the WebView2Loader.dll beside it is mapped).
// "late" mode copies late.src beside itself as WebView2Loader.dll between two
// calls, as if a loader were installed while the program runs. Its loader
// source is the process-wide one: a file beside it must be Microsoft's.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "loader/fake_handler.h"
#include "loader/test_files.h"
#include "webview2/webviewloader/microsoft_signature.h"
#include "webview2/webviewloader/module.h"

namespace {

void CallOnce(const wchar_t* profile, tarnwick_test::FakeHandler& handler) {
  auto [result, err] =
      webview2::webviewloader::CreateCoreWebView2EnvironmentWithOptions(nullptr, profile, nullptr, &handler);
  const bool disk = ::GetModuleHandleW((tarnwick_test::ExeFolder() + L"WebView2Loader.dll").c_str()) != nullptr;
  std::printf("result=%08lx attempts=%d disk=%d error=%s\n",
              static_cast<unsigned long>(static_cast<std::uint32_t>(result)),
              webview2::webviewloader::ProcessLoaderSource().MemoryLoadAttempts(), disk ? 1 : 0, err.message().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // "judge <file>": the signer check's verdict on one file, in a process of
  // its own (the system reads its trusted roots once per process).
  if (argc > 2 && std::strcmp(argv[1], "judge") == 0) {
    const std::wstring path(argv[2], argv[2] + std::strlen(argv[2]));
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      std::printf("verdict=cannot open: %lu\n", ::GetLastError());
      return 3;
    }
    const webview2::Error verdict = webview2::webviewloader::SignedByMicrosoft(file, path.c_str());
    ::CloseHandle(file);
    std::printf("verdict=%s\n", verdict ? verdict.message().c_str() : "Microsoft's");
    return 0;
  }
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
