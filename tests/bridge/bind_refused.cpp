// Signatures that Bind refuses when the program is compiled. Built once per
// REFUSE value by compile_check.cmake: 0 must compile, every other value must
// fail with its message.
#include <string>
#include <tuple>
#include <utility>

#include "webview2/webview.h"

namespace {

struct NoJson {
  int x = 0;
};

[[maybe_unused]] void bindings(webview2::WebView& view) {
#if REFUSE == 0
  // Every accepted shape, through the WebView interface.
  (void)view.Bind("none", [] {});
  (void)view.Bind("error", [](int) { return webview2::Error(); });
  (void)view.Bind("value", [](const std::string& s, std::string_view v) { return s + std::string(v); });
  (void)view.Bind("pair", [](double) { return std::pair<int, webview2::Error>(); });
  (void)view.Bind("tuple", [](webview2::Variadic<int>) { return std::tuple<int, webview2::Error>(); });
  (void)view.Bind("plain tuple", [](webview2::RawJson) { return std::tuple<int, std::string>(); });
  (void)view.Bind("erased", webview2::BoundFunction{});
#elif REFUSE == 1
  (void)view.Bind("generic", [](auto x) { return x; });
#elif REFUSE == 2
  (void)view.Bind("tail first", [](webview2::Variadic<int>, int) {});
#elif REFUSE == 3
  (void)view.Bind("no from_json", [](NoJson) {});
#elif REFUSE == 4
  (void)view.Bind("no to_json", [] { return NoJson{}; });
#elif REFUSE == 5
  (void)view.Bind("three", [] { return std::tuple<int, webview2::Error, webview2::Error>(); });
#elif REFUSE == 6
  (void)view.Bind("error first", [] { return std::pair<webview2::Error, int>(); });
#elif REFUSE == 7
  (void)view.Bind("pointer", [](const char*) {});
#endif
}

}  // namespace
