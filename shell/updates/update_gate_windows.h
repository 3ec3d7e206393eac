#pragma once

// Whether this copy of Tarnwick updates itself at all: not when a policy of
// the machine or the user says so (fleets managed by their own tools), and
// not for a copy the installer did not install (a build folder, a copied exe).

#include <optional>
#include <string>

namespace tarnwick {

// Why updates are off for this copy (the line to log once), or nothing when they are on.
std::optional<std::string> updatesOffReason() noexcept;

// Whether the running program is the one the installer put in its folder.
bool runningInstalledCopy() noexcept;

}  // namespace tarnwick
