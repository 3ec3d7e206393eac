/*
 * Turns the exception being handled into one logged warning and E_UNEXPECTED, so that
 * Handler::Invoke lets nothing escape to the runtime.
 */
#include "webview2/edge/handler.h"

#include <exception>
#include <string>

namespace webview2::edge::handler_detail {

namespace {

HRESULT Report(const char* what) noexcept {
  try {
    log::Println(std::string("Warning: a browser callback failed: ") + what);
  } catch (...) {
    // Nothing left to report with.
  }
  return E_UNEXPECTED;
}

}  // namespace

HRESULT Unexpected() noexcept {
  try {
    // Rethrows to learn the type; outside a catch block this would end the process.
    throw;
  } catch (const std::exception& e) {
    return Report(e.what());
  } catch (...) {
    return Report("an unknown exception");
  }
}

}  // namespace webview2::edge::handler_detail
