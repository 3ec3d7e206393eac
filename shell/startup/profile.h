#pragma once

#include <string>
#include <utility>

#include "webview2/base/error.h"

namespace tarnwick {

// The browser profile folder: %LocalAppData%\Dorvenmoor\Tarnwick\WebView2,
// where %LocalAppData% is the user's folder as Windows gives it
// (FOLDERID_LocalAppData), never the environment's variable of that name:
// whoever starts the program may set that to anything, a relative or
// another user's folder among them. Fails when Windows gives no folder, or
// one that is not a full path. Creates nothing.
webview2::Result<std::string> desktopProfileDir();

// Creates the folder and every missing parent. A folder that already exists is
// success; a file in the way is an error naming the operation and the path.
webview2::Error createProfileDir(const std::string& path);

}  // namespace tarnwick
