/*
 * Registers small lambdas under fixed names, each wrapped by bindFunction. Binding stops at the
 * first failure: the later calls do nothing, and that first error is what the caller gets.
 */
#include "tools/tarnwick-bridge/demo_functions.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "webview2/bind.h"

namespace tarnwick::bridge_demo {

using webview2::Error;

Error bindAll(webview2::Bindings& b) {
  Error e;
  const auto bind = [&](std::string_view name, webview2::BoundFunction f) {
    if (!e) e = b.Bind(name, std::move(f));
  };
  // Widening `a` first makes the addition 64-bit, so 2147483647 + 1 gives 2147483648 instead of
  // overflowing.
  bind("add", webview2::bindFunction([](std::int32_t a, std::int32_t b) { return std::int64_t{a} + b; }));
  bind("join", webview2::bindFunction([](std::string separator, webview2::Variadic<std::string> parts) {
         std::string joined;
         for (std::size_t i = 0; i < parts.size(); ++i) {
           if (i > 0) joined += separator;
           joined += parts[i];
         }
         return joined;
       }));
  bind("divide", webview2::bindFunction([](std::int64_t a, std::int64_t b) -> std::pair<std::int64_t, Error> {
         if (b == 0) return {0, Error("division by zero")};
         // The one quotient that does not fit: -2^63 / -1 is 2^63, one past the largest int64, and
         // undefined in C++.
         if (a == std::numeric_limits<std::int64_t>::min() && b == -1) return {0, Error("integer overflow")};
         return {a / b, Error()};
       }));
  bind("fail", webview2::bindFunction([](std::string message) { return Error(std::move(message)); }));
  bind("echo", webview2::bindFunction([](nlohmann::json value) { return value; }));
  bind("raw", webview2::bindFunction([](const webview2::RawJson& value) { return value.text; }));
  bind("noop", webview2::bindFunction([] {}));
  // E9 announces a three-byte sequence, but the text ends there.
  bind("notutf8", webview2::bindFunction([] { return std::string("caf\xE9"); }));
  return e;
}

}  // namespace tarnwick::bridge_demo
