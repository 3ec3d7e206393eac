#pragma once

// A host function that pages may call, as the bridge sees it: how many
// arguments it takes, and a way to decode them and call it. Bind (bind.h) makes
// one from an ordinary C++ callable; this form is what crosses the WebView
// interface and what the bridge's rules are written against.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/base/error.h"

namespace webview2 {

// One result of a call, before the bridge judges it.
struct Returned {
  // Whether the result's declared type is an error type; then `error` holds
  // it (empty for no error) and `write` is not used.
  bool errorType = false;
  Error error;
  // Writes the value as JSON text into its argument, or returns the writer's
  // error. Called only when the value is answered to the page.
  std::function<Error(std::string& json)> write;
};

// What invoking a bound function gave.
struct Invocation {
  // Set when an argument could not be decoded: the reader's message. The
  // function was not called.
  Error argumentError;
  // The function's results in declared order, when it was called.
  std::vector<Returned> results;
};

struct BoundFunction {
  // Declared parameters, a variadic tail counted as one.
  std::size_t parameters = 0;
  // Whether the last parameter is a variadic tail.
  bool variadic = false;
  // Decodes each argument's JSON text, in order, and calls the function. The
  // bridge has already checked the number of arguments; the texts are views
  // into the page's message, valid during the call.
  std::function<Invocation(std::span<const std::string_view> arguments)> invoke;
};

}  // namespace webview2
