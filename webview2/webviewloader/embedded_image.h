#pragma once

#include <cstdint>
#include <span>

namespace webview2::webviewloader {

// Microsoft's x64 WebView2Loader.dll, byte for byte (certificate table
// included), held as constant data for the life of the process. The build
// takes it from the Microsoft.Web.WebView2 package and checks its SHA-256.
std::span<const std::uint8_t> EmbeddedLoaderImage() noexcept;

}  // namespace webview2::webviewloader
