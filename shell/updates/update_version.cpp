/*
 * Turns the text of a release number into three integers, or into nothing when any part breaks the
 * form: parseVersion cuts at the first two dots and number judges each piece.
 */
#include "shell/updates/update_version.h"

namespace tarnwick {
namespace {

constexpr std::size_t kMostDigits = 9;  // below 2^32, so no overflow

std::optional<std::uint32_t> number(std::string_view digits) noexcept {
  if (digits.empty() || digits.size() > kMostDigits) return std::nullopt;
  // Gives each value one spelling: "0" passes, "01" does not.
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) noexcept {
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto major = number(text.substr(0, first));
  const auto minor = number(text.substr(first + 1, second - first - 1));
  const auto patch = number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  return Version{*major, *minor, *patch};
}

}  // namespace tarnwick
