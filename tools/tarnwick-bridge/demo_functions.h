#pragma once

// The functions that tarnwick-bridge binds, so that every rule of the bridge
// can be tried from a shell:
//
//   add(a, b)            integer sum of two 32-bit integers
//   join(sep, parts...)  the texts `parts` joined with `sep` (a variadic tail)
//   divide(a, b)         integer quotient and an error: "division by zero",
//                        "integer overflow"
//   fail(message)        always fails with `message`
//   echo(value)          any JSON value, read and written back by nlohmann
//   raw(value)           the argument's JSON text exactly as sent, as a string
//   noop()               returns nothing
//   notutf8()            returns text that is not UTF-8, which cannot be written

#include "webview2/bridge/bindings.h"
#include "webview2/base/error.h"

namespace tarnwick::bridge_demo {

webview2::Error bindAll(webview2::Bindings& bindings);

}  // namespace tarnwick::bridge_demo
