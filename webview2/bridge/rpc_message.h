#pragma once

// A call message from the page: {"id": <integer>, "method": <text>,
// "params": [<arguments>]}.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/base/error.h"

namespace webview2 {

struct rpcMessage {
  std::int64_t ID = 0;
  std::string Method;
  // Each argument exactly as the page wrote it, to be decoded into the bound
  // function's parameter type later.
  std::vector<std::string> Params;
};

// Reads `text` into a fresh message. Keys match without regard to letter case
// and other keys are ignored; when several keys name the same field the last
// wins; null, or a missing key, leaves the field zero or empty. The error
// carries the reader's message: a syntax error wins over a field of the wrong
// kind.
Error decodeRpcMessage(std::string_view text, rpcMessage& message);

}  // namespace webview2
