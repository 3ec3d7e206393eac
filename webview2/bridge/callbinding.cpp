/*
 * Turns one parsed page message into a single outcome: a writer for the value, an error, or
 * neither. The function is looked up and its argument count checked before the arguments are split
 * out and passed to invoke, whose results judge() then reduces. Exceptions from splitting or
 * invoking become errors, while the value's writer is returned without being called, so its own
 * failure is for the caller to handle.
 */
#include "webview2/bridge/callbinding.h"

#include <exception>
#include <string_view>
#include <vector>

#include "webview2/bridge/json_codec.h"

namespace webview2 {
namespace {

CallResult judge(std::vector<Returned>& results) {
  CallResult out;
  switch (results.size()) {
    case 0: break;
    case 1:
      if (results[0].errorType) {
        out.error = std::move(results[0].error);
      } else {
        out.value = std::move(results[0].write);
      }
      break;
    case 2:
      if (!results[1].errorType) {
        out.error = Error("second return value must be an error");
      } else if (results[1].error) {
        out.error = std::move(results[1].error);  // the value is dropped
      } else if (!results[0].errorType) {
        out.value = std::move(results[0].write);
      }
      break;
    default: out.error = Error("unexpected number of return values");
  }
  return out;
}

}  // namespace

CallResult callbinding(const rpcCall& call, const Bindings& bindings) {
  const std::shared_ptr<const BoundFunction> function = bindings.Lookup(call.Method);
  if (!function) return {};

  const std::size_t n = function->parameters;
  const std::size_t k = call.Count;
  // A variadic tail may be empty: with 3 parameters, 2 or more arguments fit. Testing n > 0 first
  // keeps n - 1 from wrapping around.
  const bool countFits = function->variadic ? n > 0 && k >= n - 1 : k == n;
  if (!countFits) return {{}, Error("function arguments mismatch")};

  Invocation invocation;
  try {
    // Only now is each argument found: for a function that takes them.
    std::vector<std::string_view> arguments;
    arguments.reserve(k);
    splitArguments(call, arguments);
    invocation = function->invoke(arguments);
  } catch (const std::exception& e) {
    return {{}, Error(json::messageOf(e))};
  } catch (...) {
    return {{}, Error("the bound function failed with an exception")};
  }
  if (invocation.argumentError) return {{}, invocation.argumentError};
  return judge(invocation.results);
}

}  // namespace webview2
