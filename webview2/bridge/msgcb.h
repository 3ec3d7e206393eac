#pragma once

// The page-to-host call bridge: one page message in, one reply script queued.

#include <functional>
#include <string_view>

#include "webview2/bridge/bindings.h"

namespace webview2 {

// Queues a closure to run later on the window thread.
using DispatchOutlet = std::function<void(std::function<void()> closure)>;
// Runs a script in the page.
using EvalOutlet = std::function<void(std::string_view script)>;
// Writes one log line.
using LogOutlet = std::function<void(std::string_view line)>;

// Decodes `message`, calls the bound function it names and queues, through
// `dispatch`, one closure that hands the reply script to `eval`. A message that
// cannot be decoded is logged as "invalid RPC message: <reason>" and gets no
// reply. `eval` is kept by the closure until it runs.
void msgcb(std::string_view message, const Bindings& bindings, const DispatchOutlet& dispatch, const EvalOutlet& eval,
           const LogOutlet& log = {}) noexcept;

// The JavaScript that the embedding installs in every document so that
// window.external.invoke posts its argument to the host.
inline constexpr std::string_view kPageBridgeScript =
    "window.external={invoke:s=>window.chrome.webview.postMessage(s)}";

}  // namespace webview2
