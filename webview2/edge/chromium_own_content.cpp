// The program's own document in the browser: which navigation is its own, and
// which document it became.

#include <string_view>

#include "webview2/base/log.h"
#include "webview2/base/utf16.h"
#include "webview2/edge/chromium.h"

namespace webview2::edge {
namespace {

// What the runtime calls a NavigateToString navigation as it starts: a data
// address, or the blank page (the address its document then has).
bool OwnContentAddress(std::string_view uri) noexcept {
  return uri == "about:blank" || uri.starts_with("data:");
}

}  // namespace

void Chromium::ShowOwnContent(std::string_view html) {
  if (!html.empty()) {
    // The program writes no NUL into its page; one would cut it short.
    const std::optional<std::u16string> text = w32::StringToUtf16(html);
    if (!text) {
      log::Println("Warning: the program's page was refused: it contains a NUL character");
      return;
    }
    own_html_.assign(text->begin(), text->end());
  }
  if (!Live() || own_html_.empty()) return;
  if (Error e = Check(webview_->NavigateToString(own_html_.c_str()))) {
    log::Println("Warning: the browser refused the program's page: " + e.message());
    return;
  }
  own_navigation_pending_ = true;
}

bool Chromium::TakeOwnNavigation(ICoreWebView2NavigationStartingEventArgs* args) {
  if (!own_navigation_pending_) return false;
  const Result<std::string> uri = GetString(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  if (uri.err || !OwnContentAddress(uri.value)) return false;
  const Result<UINT64> id = GetValue(args, &ICoreWebView2NavigationStartingEventArgs::get_NavigationId);
  if (id.err) return false;
  own_navigation_pending_ = false;
  own_navigation_ = id.value;
  return true;
}

void Chromium::OwnContentCommitted(ICoreWebView2ContentLoadingEventArgs* args) {
  const Result<UINT64> id = GetValue(args, &ICoreWebView2ContentLoadingEventArgs::get_NavigationId);
  if (!id.err && IsOwnNavigation(id.value)) {
    own_document_ = document_;
  } else {
    own_document_.reset();
  }
}

}  // namespace webview2::edge
