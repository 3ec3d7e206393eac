#pragma once

// The downloaded installer's Authenticode signature, checked by Windows
// (WinVerifyTrust, no UI), its signer's chain trusted (the chain's trust
// status clean: Wine's WinVerifyTrust accepts untrusted signers, Windows'
// does not), and its signer the build's pin (shell/updates/signer_pin.h).

#include <string>
#include <string_view>

#include "webview2/base/error.h"

namespace tarnwick {

// Success, or why the file at `path` is not an installer of the pinned signer.
webview2::Error checkInstallerSigner(const std::wstring& path, std::string_view pin) noexcept;

}  // namespace tarnwick
