// Alone in its object, so that a test build can put its own judgement in its
// place (microsoft_signature.h); the program links this one.
#include "webview2/webviewloader/microsoft_signature.h"

namespace webview2::webviewloader {

BesideLoaderJudge ProcessBesideLoaderJudge() noexcept {
  return SignedByMicrosoft;
}

}  // namespace webview2::webviewloader
