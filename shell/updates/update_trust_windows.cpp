#include "shell/updates/update_trust_windows.h"

#include "shell/updates/signer_pin.h"
#include "webview2/webviewloader/authenticode_signer.h"

namespace tarnwick {
namespace {

using webview2::Error;
namespace loader = webview2::webviewloader;

// Wine's WinVerifyTrust accepts an untrusted signer: the chain's own status
// is what refuses one there, and nothing of it is tolerated.
Error judgeSigner(const loader::SignerChain& signer, const void* context) noexcept {
  try {
    if (Error untrusted = loader::ChainTrusted(*signer.chain, 0)) return untrusted;
    const std::string subject = loader::SubjectOf(signer.leaf);
    if (!signerMatches(*static_cast<const std::string_view*>(context), subject, loader::ThumbprintOf(signer.leaf))) {
      return Error("it is signed by \"" + subject + "\", not by the release's signer");
    }
    return {};
  } catch (...) {
    return Error("out of memory");
  }
}

}  // namespace

webview2::Error checkInstallerSigner(const std::wstring& path, std::string_view pin) noexcept {
  return loader::JudgeAuthenticode(path.c_str(), nullptr, 0, judgeSigner, &pin);
}

}  // namespace tarnwick
