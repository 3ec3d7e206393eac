// Tarnwick.exe carries Microsoft's WebView2 loader image, so that it starts
// where no WebView2Loader.dll sits beside it. The browser embedding reaches the
// runtime through that loader; until the embedding is wired into the host,
// this reference keeps the loader, and the image with it, in the program.

#include "webview2/webviewloader/module.h"

extern "C" {
extern const void* const tarnwick_runtime_loader_entry;
const void* const tarnwick_runtime_loader_entry =
    reinterpret_cast<const void*>(&webview2::webviewloader::CreateCoreWebView2EnvironmentWithOptions);
}
