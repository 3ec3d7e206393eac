#include "shell/links/external_link.h"

#include <new>

#include "shell/policy/url.h"

namespace tarnwick {
namespace {

constexpr std::string_view kScheme = "https";

// RFC 3986's unreserved and reserved characters and "%": what a canonical URL
// from the runtime holds. Everything else (space, '"', '<', '>', '\\', '^',
// '`', '{', '|', '}', non-ASCII) is refused rather than quoted for another
// program's command line.
bool urlCharacter(char c) noexcept {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
  return kOthers.find(c) != std::string_view::npos;
}

bool decide(std::string_view url) {
  if (url.empty() || url.size() >= kMaxLinkBytes) return false;
  for (char c : url) {
    if (!urlCharacter(c)) return false;
  }
  // The scheme as written, lower case: the runtime canonicalises it, and an
  // upper-case one did not come from the runtime.
  if (url.substr(0, kScheme.size() + 3) != "https://") return false;
  const UrlParse parsed = parseUrl(url);
  if (!parsed) return false;
  if (parsed.url.scheme != kScheme || !parsed.url.hasAuthority) return false;
  // Any "@" in the authority names a user, even with nothing before it.
  if (parsed.url.hasUserInfo) return false;
  return !parsed.url.host.empty();
}

}  // namespace

bool openableExternally(std::string_view url) {
  // Called from the window thread's loop: running out of memory refuses.
  try {
    return decide(url);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool LaunchGate::admit(std::uint64_t now_ms, std::uint64_t input_ms) noexcept {
  // A clock that went backwards counts as within the gesture, and input
  // stamped later than `now_ms` as stale.
  if (last_ms_ && (now_ms < *last_ms_ || now_ms - *last_ms_ < kGestureMs)) return false;
  if (input_ms > now_ms || now_ms - input_ms > kFreshInputMs) return false;
  if (last_ms_ && input_ms <= *last_ms_) return false;
  last_ms_ = now_ms;
  return true;
}

void LaunchGate::launched(std::uint64_t now_ms) noexcept {
  if (!last_ms_ || now_ms > *last_ms_) last_ms_ = now_ms;
}

bool PressWatch::buttonPressed(std::uint16_t button_flags) noexcept {
  constexpr std::uint16_t kButtonsDown = 0x1 | 0x4 | 0x10 | 0x40 | 0x100;
  return (button_flags & kButtonsDown) != 0;
}

bool PressWatch::key(std::uint16_t make_code, std::uint16_t flags, std::uint16_t virtual_key) noexcept {
  constexpr std::uint16_t kBreak = 0x1, kE0 = 0x2, kE1 = 0x4;
  const std::size_t key =
      make_code != 0 ? (make_code & 0xFFu) | ((flags & kE0) != 0 ? 0x100u : 0u) | ((flags & kE1) != 0 ? 0x200u : 0u)
                     : kScanKeys + (virtual_key & 0xFFu);
  if ((flags & kBreak) != 0) {
    down_.reset(key);
    return false;
  }
  const bool repeat = down_.test(key);
  down_.set(key);
  return !repeat;
}

std::optional<std::uint64_t> inputTick(std::uint64_t now_ms, std::uint32_t input_tick32) noexcept {
  // Unsigned arithmetic modulo 2^32 gives the age across a wrap of the low half.
  const std::uint32_t age = static_cast<std::uint32_t>(now_ms) - input_tick32;
  if (age > now_ms) return std::nullopt;
  return now_ms - age;
}

}  // namespace tarnwick
