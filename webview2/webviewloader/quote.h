#pragma once

#include <string>
#include <string_view>

namespace webview2::webviewloader {

// Text in double quotes with Go's escapes ("%q"): backslash and quote are
// escaped, control characters and bytes that are not UTF-8 become \a \b \f \n
// \r \t \v or \xNN, printable UTF-8 stays as it is. Used for module and symbol
// names in the loader's messages, which come from the image and may hold
// anything.
std::string Quote(std::string_view text);

}  // namespace webview2::webviewloader
