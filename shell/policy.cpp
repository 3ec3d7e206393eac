/*
 * Refuses new windows and every navigation but one.
 */
#include "shell/policy.h"

namespace tarnwick {

// Compared byte for byte: "about:blank#x" is refused.
bool allowedNavigation(std::string_view url) { return url == "about:blank"; }

bool allowedNewWindow(std::string_view) { return false; }

}  // namespace tarnwick
