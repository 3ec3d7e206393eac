/*
 * Builds the HTML document for a page that cannot be reached, and supplies the host name and the
 * retry message that go with it. BuildPage appends to one string in document order: texts pass
 * through AppendFilled, which fills marks and escapes in the same pass, colours through
 * AppendColour, and the token through a character filter before it enters the script. The
 * functions share no state.
 */
#include "webview2/offline/offline_page.h"

#include <cstdio>

namespace webview2::offline {
namespace {

constexpr std::string_view kHostMark = "{host}";
constexpr std::string_view kSecondsMark = "{seconds}";

// Works byte by byte, so nothing is escaped twice and UTF-8 sequences pass unchanged. A text that
// already holds "&lt;" comes out as "&amp;lt;" and shows literally.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
}

// `words` with the marks filled in, escaped as it goes.
void AppendFilled(std::string& out, std::string_view words, std::string_view host, std::string_view seconds) {
  // Inserted values go straight to the output and are not searched again, so a host containing
  // "{seconds}" stays as it is.
  while (!words.empty()) {
    const std::size_t mark = words.find('{');
    AppendEscaped(out, words.substr(0, mark));
    if (mark == std::string_view::npos) return;
    words.remove_prefix(mark);
    if (words.starts_with(kHostMark)) {
      AppendEscaped(out, host);
      words.remove_prefix(kHostMark.size());
    } else if (words.starts_with(kSecondsMark)) {
      out += seconds;
      words.remove_prefix(kSecondsMark.size());
    } else {
      // Only the brace is consumed, so "{{host}" still yields a brace followed by the host.
      out += '{';
      words.remove_prefix(1);
    }
  }
}

void AppendColour(std::string& out, std::uint32_t rgb) {
  // Exactly "#", six digits and the terminator; the mask below keeps a larger value from needing
  // more.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xffffffu));
  out += text;
}

}  // namespace

std::string_view HostOf(std::string_view url) noexcept {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 literal keeps its brackets; a port goes.
  rest = rest.substr(0, rest.starts_with('[') ? rest.find(']') + 1 : rest.find(':'));
  return rest;
}

// Matches what the button posts only for a token of lowercase hexadecimal digits, since BuildPage
// drops every other character.
std::string RetryMessage(std::string_view token) {
  return "retry:" + std::string(token);
}

// Nothing is fetched (the policy in the page says so too), nothing of the
// failed page is in it, and the one script posts the retry word.
std::string BuildPage(const OfflinePage& words, const PageFacts& facts) {
  const std::string seconds = std::to_string(facts.seconds);
  std::string page;
  page.reserve(1024);
  page +=
      "<!doctype html><meta charset=utf-8><meta http-equiv=Content-Security-Policy content=\"default-src 'none';"
      "style-src 'unsafe-inline';script-src 'unsafe-inline'\"><title>Tarnwick</title><style>html{background:";
  AppendColour(page, words.Background);
  page += ";color:";
  AppendColour(page, words.Text);
  page +=
      ";font:16px/1.5 'Segoe UI',sans-serif}body{margin:0;height:100vh;display:flex;flex-direction:column;"
      "align-items:center;justify-content:center}h1{font-size:20px;font-weight:600;margin:0 0 8px}p{margin:0 0 "
      "24px;opacity:.8}button{font:inherit;color:inherit;border:0;border-radius:6px;padding:8px 20px;background:";
  AppendColour(page, words.Accent);
  page += "}</style><h1>";
  AppendFilled(page, facts.not_secure ? words.NotSecure : words.Unreachable, facts.host, seconds);
  page += "</h1><p>";
  AppendFilled(page, words.Retrying, facts.host, seconds);
  page += "</p><button id=r>";
  AppendFilled(page, words.TryAgain, facts.host, seconds);
  // The token is hexadecimal: nothing in it can leave the string.
  page += "</button><script>r.onclick=function(){chrome.webview.postMessage('";
  page += "retry:";
  for (char c : facts.token) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) page += c;
  }
  page += "')}</script>";
  return page;
}

}  // namespace webview2::offline
