#pragma once

#include <string>
#include <utility>

#include "webview2/base/error.h"

namespace tarnwick {

// The browser profile folder: %LocalAppData%\Dorvenmoor\Tarnwick\WebView2.
// Fails with "%LocalAppData% is not defined" when the variable is unset or
// empty. Creates nothing.
webview2::Result<std::string> desktopProfileDir();

// Creates the folder and every missing parent. A folder that already exists is
// success; a file in the way is an error naming the operation and the path.
webview2::Error createProfileDir(const std::string& path);

}  // namespace tarnwick
