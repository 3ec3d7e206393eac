#pragma once

// Whose installer the updater runs: the build's TARNWICK_UPDATE_SIGNER, the
// release certificate's subject as Windows writes it ("CN=Dorvenmoor, O=…",
// compared exactly) or its SHA-1 thumbprint (40 hexadecimal digits, any case,
// spaces and colons ignored, as certificate viewers show it). Empty: any
// signer whose chain Windows trusts. Portable.

#include <string_view>

namespace tarnwick {

bool signerMatches(std::string_view pin, std::string_view subject, std::string_view sha1_thumbprint_hex);

}  // namespace tarnwick
