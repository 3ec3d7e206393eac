#pragma once

// The page-to-host call bridge: one page message in, one reply script queued.

#include <cstddef>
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

// The longest call message the bridge reads, in bytes. One message is read on
// the window thread while the window waits: a longer one is refused unread
// (its call rejected, when its id can be found in its first 16 MiB).
inline constexpr std::size_t kMaxMessageBytes = std::size_t{16} << 20;

// Decodes `message`, calls the bound function it names and queues, through
// `dispatch`, one closure that hands the reply script to `eval`. The function
// is looked up before any argument is taken out of the message: a name that
// nothing binds, or a number of arguments it does not take, is answered from
// the count alone. A message that cannot be decoded is logged as "invalid
// RPC message: <reason>" and gets no reply; one longer than kMaxMessageBytes
// is logged the same way, and rejected. `eval` is kept by the closure until it
// runs. The text is taken whole: a NUL byte in it is a byte like any other
// (which no JSON text holds raw).
void msgcb(std::string_view message, const Bindings& bindings, const DispatchOutlet& dispatch, const EvalOutlet& eval,
           const LogOutlet& log = {}) noexcept;

// Each document's page bridge draws a token of its own, 32 lower-case
// hexadecimal digits (16 bytes from the browser's random source), when the
// document is created, and puts it before every message it posts.
inline constexpr std::size_t kPageTokenLength = 32;

// Whether `posted` begins with a page token.
bool hasPageToken(std::string_view posted) noexcept;

// A message as the page bridge posts it: its document's token, then the call
// message (see msgcb). The reply settles the call only in a document whose
// page bridge holds the same token: a reply the runtime runs in another
// document (one that committed just after the reply was sent, say) settles
// nothing there. A message without a token gets no reply, since nothing
// would tell where it may settle; it is logged as an invalid RPC message.
// The token is never logged.
void pageMessage(std::string_view posted, const Bindings& bindings, const DispatchOutlet& dispatch,
                 const EvalOutlet& eval, const LogOutlet& log = {}) noexcept;

// The JavaScript that the embedding installs in every document:
// window.external.invoke posts the document's token and its argument to the
// host, and window.external.ownsToken tells a reply script whether it runs in
// the document that asked. Document scripts run before the page's own, so the
// token stays inside the bridge's closure; the browser draws it because only
// the document knows when it is created (the host's document scripts reach
// the runtime asynchronously, and no navigation waits for them).
inline constexpr std::string_view kPageBridgeScript =
    "(()=>{const b=crypto.getRandomValues(new Uint8Array(16));let t=\"\";"
    "for(const x of b)t+=(x|256).toString(16).slice(1);"
    "window.external={invoke:s=>window.chrome.webview.postMessage(t+s),ownsToken:k=>k===t}})()";

}  // namespace webview2
