#include "shell/links/app_link.h"

#include <array>
#include <new>

#include "shell/links/external_link.h"
#include "shell/policy/policy.h"
#include "shell/policy/url.h"
#include "tarnwick/build_settings.h"
#include "webview2/base/ascii.h"

namespace tarnwick {
namespace {

// A segment that browsers read as "..": the dots may be escaped.
bool isDotDot(std::string_view segment) {
  std::string dots;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '.') {
      dots += '.';
    } else if (segment.size() - i >= 3 && segment[i] == '%' && segment[i + 1] == '2' &&
               webview2::AsciiLower(segment[i + 2]) == 'e') {
      dots += '.';
      i += 2;
    } else {
      return false;
    }
  }
  return dots == "..";
}

bool isDot(std::string_view segment) {
  return segment == "." || segment == "%2e" || segment == "%2E";
}

// Whether resolving `path` ("/" and segments) would climb above its root, as
// a browser resolves it: ".." takes the last segment off, "." stays.
bool leavesThePath(std::string_view path) {
  std::size_t depth = 0;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (isDotDot(segment)) {
      if (depth == 0) return true;
      --depth;
    } else if (!isDot(segment)) {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

AppPage refused(LinkRefusal refusal) {
  return AppPage{{}, refusal};
}

AppPage judge(std::string_view link) {
  if (!webview2::StartsWithIgnoringAsciiCase(link, kAppLinkPrefix)) return refused(LinkRefusal::NotAnAppLink);
  if (link.size() >= kMaxLinkBytes) return refused(LinkRefusal::TooLong);
  // The parser, not only the prefix, must see this link's scheme and host:
  // text the parser reads otherwise is not the link it looks like.
  const UrlParse link_parsed = parseUrl(link);
  if (!link_parsed) return refused(LinkRefusal::BadCharacters);
  if (link_parsed.url.scheme != "tarnwick" || link_parsed.url.hasUserInfo || !link_parsed.url.port.empty()) {
    return refused(LinkRefusal::NotAnAppLink);
  }
  // "/<path>[?query][#fragment]", escapes and all, as written.
  const std::string_view rest = link.substr(kAppLinkPrefix.size() - 1);
  std::string page = "https://";
  page += settings::kAppHost;
  page += rest;
  if (page.size() >= kMaxLinkBytes) return refused(LinkRefusal::TooLong);
  if (!openableExternally(page)) return refused(LinkRefusal::BadCharacters);
  const UrlParse parsed = parseUrl(page);
  if (!parsed || parsed.url.host != settings::kAppHost) return refused(LinkRefusal::BadCharacters);
  if (leavesThePath(parsed.url.path)) return refused(LinkRefusal::LeavesThePath);
  if (!allowedNavigation(page)) return refused(LinkRefusal::NotAllowed);
  return AppPage{std::move(page), LinkRefusal::None};
}

// "it is 2048 bytes or longer", from the cap itself.
struct FixedText {
  std::array<char, 48> text{};
  std::size_t size = 0;
  constexpr void add(std::string_view part) {
    for (const char c : part) text[size++] = c;
  }
};
constexpr FixedText kTooLong = [] {
  FixedText made;
  made.add("it is ");
  char digits[20]{};
  std::size_t count = 0;
  for (std::size_t value = kMaxLinkBytes; value != 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) made.add(std::string_view(&digits[--count], 1));
  made.add(" bytes or longer");
  return made;
}();

}  // namespace

std::string_view describe(LinkRefusal refusal) noexcept {
  switch (refusal) {
    case LinkRefusal::None: return "no refusal";
    case LinkRefusal::NotAnAppLink: return "it is not a tarnwick://open/ link";
    case LinkRefusal::TooLong: return std::string_view(kTooLong.text.data(), kTooLong.size);
    case LinkRefusal::BadCharacters: return "it holds characters or escapes a link may not hold";
    case LinkRefusal::LeavesThePath: return "a .. segment leaves the app's path";
    case LinkRefusal::NotAllowed: return "the navigation policy refuses its page";
    case LinkRefusal::SecondArgument: return "the program was given more than one argument";
    case LinkRefusal::NotAHandover: return "the message is not a link hand-over";
  }
  return "unknown refusal";
}

AppPage appPageForLink(std::string_view link) {
  // Called in a window procedure as well: running out of memory opens nothing.
  try {
    return judge(link);
  } catch (const std::bad_alloc&) {
    return refused(LinkRefusal::TooLong);
  }
}

std::string appLinkForPage(std::string_view page) {
  try {
    std::string origin = "https://";
    origin += settings::kAppHost;
    origin += '/';
    if (!page.starts_with(origin)) return {};
    std::string link(kAppLinkPrefix);
    link += page.substr(origin.size());
    // Only a link judged as any link is, that leads back to this very page.
    const AppPage back = appPageForLink(link);
    return back && back.url == page ? link : std::string();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::optional<AppPage> appPageFromArguments(std::span<const std::string> arguments) {
  if (arguments.empty()) return std::nullopt;
  if (arguments.size() > 1) return refused(LinkRefusal::SecondArgument);
  return appPageForLink(arguments.front());
}

AppPage appPageFromHandover(std::uint64_t tag, const void* bytes, std::size_t size) {
  if (tag != kHandoverTag || bytes == nullptr || size == 0) return refused(LinkRefusal::NotAHandover);
  if (size >= kMaxLinkBytes) return refused(LinkRefusal::TooLong);
  return appPageForLink(std::string_view(static_cast<const char*>(bytes), size));
}

}  // namespace tarnwick
