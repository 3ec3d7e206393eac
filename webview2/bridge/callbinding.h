#pragma once

// Calls the bound function that a page message names.

#include <functional>
#include <string>

#include "webview2/bridge/bindings.h"
#include "webview2/base/error.h"
#include "webview2/bridge/rpc_message.h"

namespace webview2 {

struct CallResult {
  // Writes the result as JSON text; empty when there is no value (null).
  std::function<Error(std::string& json)> value;
  // Set when the call is to be rejected with its message.
  Error error;
};

// Looks the method up, checks the number of arguments, decodes them, calls the
// function and judges its results. A method that is not bound gives neither a
// value nor an error, and neither it nor a count that does not fit costs a
// look at any argument. Never throws for what the page sent or the function
// did; an exception from the function rejects with its text.
CallResult callbinding(const rpcCall& call, const Bindings& bindings);

}  // namespace webview2
