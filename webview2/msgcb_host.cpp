// The host's end of the page-to-host call bridge: its bound functions and the
// message callback that the embedding calls for each page message.

#include "webview2/host.h"
#include "webview2/msgcb.h"

namespace webview2 {

Error webview::Bind(std::string_view name, BoundFunction function) {
  return bindings_.Bind(name, std::move(function));
}

void webview::msgcb(std::string_view message) noexcept {
  // The host lives until the process ends, so the queued replies may keep it.
  webview2::msgcb(
      message, bindings_, [this](std::function<void()> closure) { Dispatch(std::move(closure)); },
      [this](std::string_view script) { Eval(script); });
}

}  // namespace webview2
