// The host's end of the page-to-host call bridge: its bound functions and the
// message callback that the embedding calls for each page message.

#include "webview2/host/host.h"
#include "webview2/bridge/msgcb.h"

namespace webview2 {

Error webview::Bind(std::string_view name, BoundFunction function) {
  return bindings_.Bind(name, std::move(function));
}

void webview::msgcb(std::string_view message) noexcept {
  // The host lives until the process ends, so the queued replies may keep it.
  // The reply belongs to the document that sent the call: it is dropped once
  // the host has seen another document commit, and the page token keeps it
  // from settling anything in one that committed before the host could tell.
  webview2::pageMessage(
      message, bindings_, [this](std::function<void()> closure) { Dispatch(std::move(closure)); },
      [this, document = browser_.Document()](std::string_view script) { browser_.EvalInDocument(script, document); });
}

}  // namespace webview2
