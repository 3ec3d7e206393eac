// Test builds only (cmake/Testing.cmake, tarnwick_any_loader_beside): every
// WebView2Loader.dll beside the program is taken unjudged, so that a test
// runtime can lie there. Linked as an object of the program, this definition
// is found before the loader library is searched, and the library's own
// (beside_judge.cpp: Microsoft's signature) is never linked in.
#include "webview2/webviewloader/microsoft_signature.h"

namespace webview2::webviewloader {

BesideLoaderJudge ProcessBesideLoaderJudge() noexcept {
  return [](HANDLE, const wchar_t*) noexcept { return Error(); };
}

}  // namespace webview2::webviewloader
