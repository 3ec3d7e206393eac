#pragma once

// What pages of the app call about updates: `tarnwick.update.state` answers
// {"state": …, "version": …}; `tarnwick.update.restart(page)` closes the
// window for the install and the new version at that page. Made by hand
// rather than through bind.h's typed templates: two small functions do not
// need a converter for every C++ type. Portable.

#include <functional>
#include <string>

#include "webview2/bridge/bound_function.h"

namespace tarnwick {

// What pages see (tarnwick.update.state).
struct UpdateStatus {
  const char* state = "none";  // "none" | "downloading" | "ready" | "failed"
  std::string version;
};

// The state's JSON text: `state` is one of the fixed words, `version` a
// MAJOR.MINOR.PATCH of digits and dots or empty, so neither needs escaping.
std::string updateStateJson(const UpdateStatus& status);

webview2::BoundFunction updateStateFunction(std::function<UpdateStatus()> status);
// `restart` is called with the page (a JSON string argument) once an update
// is ready; its error is the call's.
webview2::BoundFunction updateRestartFunction(std::function<webview2::Error(std::string page)> restart);

}  // namespace tarnwick
