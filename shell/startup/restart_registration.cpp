#include "shell/startup/restart_registration.h"

#include <windows.h>

#include <string>

#include "shell/links/app_link.h"
#include "tarnwick/build_settings.h"
#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {

void registerForRestart(std::string_view page) noexcept {
  try {
    std::string arguments;
    // The start page comes without a link: an update may move it.
    if (page != settings::kStartUrl) {
      const std::string link = appLinkForPage(page);
      // Quoted as the installer's registration quotes a link; the limit
      // counts the terminating NUL.
      if (!link.empty() && link.size() + 2 < RESTART_MAX_CMD_LINE) arguments = "\"" + link + "\"";
    }
    // A link is ASCII: it always converts.
    const std::u16string wide = webview2::w32::StringToUtf16(arguments).value_or(u"");
    const HRESULT result = ::RegisterApplicationRestart(webview2::w32::Wide(wide), RESTART_NO_CRASH | RESTART_NO_HANG);
    if (FAILED(result)) {
      webview2::log::Println("Warning: Windows will not start Tarnwick again after a restart for updates: " +
                             webview2::w32::ErrorText(result));
    }
  } catch (...) {
    // Out of memory: the last registration holds.
  }
}

}  // namespace tarnwick
