#pragma once

#include "webview2/browser.h"

namespace webview2 {

// A browser slot with no browser in it: the window works, the browser area
// stays empty. Construction uses it until the WebView2 embedding is wired in.
class unembedded_browser final : public browser {
 public:
  bool Embed(std::uintptr_t) override { return true; }
  void Eval(std::string_view) override {}
  void Focus() override {}
  void Init(std::string_view) override {}
  void Navigate(std::string_view) override {}
  void NavigateToString(std::string_view) override {}
  Error NotifyParentWindowPositionChanged() override { return {}; }
  void Resize() override {}
};

}  // namespace webview2
