#pragma once

// When the updater looks: a minute after start (well after the window is
// shown), then every six hours with up to half an hour either side, so a
// fleet started together does not ask the app host at the same moment.

#include <cstdint>

namespace tarnwick {

inline constexpr std::uint32_t kFirstUpdateCheckMs = 60 * 1000;
inline constexpr std::uint32_t kUpdateCheckIntervalMs = 6 * 60 * 60 * 1000;
inline constexpr std::uint32_t kUpdateCheckJitterMs = 30 * 60 * 1000;

// The wait before the next check, from any 32 random bits: within
// kUpdateCheckIntervalMs ± kUpdateCheckJitterMs.
constexpr std::uint32_t nextUpdateCheckMs(std::uint32_t random) noexcept {
  return kUpdateCheckIntervalMs - kUpdateCheckJitterMs + random % (2 * kUpdateCheckJitterMs + 1);
}

}  // namespace tarnwick
