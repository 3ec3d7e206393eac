#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// A release's version, MAJOR.MINOR.PATCH, as the version record and the
// installer carry it.
struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

// Strictly three decimal numbers joined by dots: no sign, no space, no leading
// zero (but "0"), at most nine digits each. Anything else is no version.
std::optional<Version> parseVersion(std::string_view text) noexcept;

}  // namespace tarnwick
