#pragma once

// A call message from the page: {"id": <integer>, "method": <text>,
// "params": [<arguments>]}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/base/error.h"

namespace webview2 {

// A message as read before any argument is taken out of it: the arguments
// are checked and counted, and stay in the message's text, so that a call
// the host will not make costs no copy of them. Views into the text read.
struct rpcCall {
  std::int64_t ID = 0;
  std::string Method;
  // The text between the brackets of the arguments' array.
  std::string_view Params;
  std::size_t Count = 0;
};

// Reads `text` into a fresh call. Keys match without regard to letter case
// and other keys are ignored; when several keys name the same field the last
// wins; null, or a missing key, leaves the field zero or empty. The error
// carries the reader's message: a syntax error wins over a field of the wrong
// kind.
Error readRpcCall(std::string_view text, rpcCall& call);

// Each argument's text of a call that readRpcCall read, in order, appended.
void splitArguments(const rpcCall& call, std::vector<std::string_view>& arguments);

// The id of a message of which only `head`, its beginning, is read: the last
// "id" before the head ends (0 when there is none), or nothing when the head
// is not the beginning of an object or its id is not an integer. For a
// message too long to be read whole, whose call must still be refused.
std::optional<std::int64_t> idOfHead(std::string_view head);

struct rpcMessage {
  std::int64_t ID = 0;
  std::string Method;
  // Each argument exactly as the page wrote it.
  std::vector<std::string> Params;
};

// readRpcCall, with each argument copied out.
Error decodeRpcMessage(std::string_view text, rpcMessage& message);

}  // namespace webview2
