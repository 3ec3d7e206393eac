#include "webview2/edge/handler.h"

#include <string>

namespace webview2::edge::handler_detail {

HRESULT Unexpected(const char* what) noexcept {
  try {
    log::Println(std::string("Warning: a browser callback failed: ") + what);
  } catch (...) {
    // Nothing left to report with.
  }
  return E_UNEXPECTED;
}

}  // namespace webview2::edge::handler_detail
