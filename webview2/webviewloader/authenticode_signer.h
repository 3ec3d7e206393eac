#pragma once

// Windows' own judgement of a file's Authenticode signature and the reading
// of its signer's chain: the part every check of a signed file shares. What
// the chain must be (Microsoft's root, a release's pinned signer) is each
// caller's. Windows only.

#include <windows.h>

#include <wincrypt.h>

#include <cstdint>
#include <string>

#include "webview2/base/error.h"

namespace webview2::webviewloader {

// The first signer's chain, as WinVerifyTrust built it, valid while the
// judgement runs.
struct SignerChain {
  const CERT_CHAIN_CONTEXT* chain;
  PCCERT_CONTEXT leaf;
  PCCERT_CONTEXT root;
};

// What the caller makes of a chain once Windows judged the signature valid.
using SignerJudgement = Error (*)(const SignerChain& signer, const void* context) noexcept;

// WinVerifyTrust (WINTRUST_ACTION_GENERIC_VERIFY_V2, no UI, no revocation
// fetch; `provider_flags` adds to that) on the file at `path` (read through
// `file` when it is given), then `judge` on its first signer's chain. The
// system libraries (wintrust.dll, crypt32.dll) are loaded on the first call.
Error JudgeAuthenticode(const wchar_t* path, HANDLE file, DWORD provider_flags, SignerJudgement judge,
                        const void* context) noexcept;

// Whether the chain is trusted as built, but for the statuses in `tolerated`.
Error ChainTrusted(const CERT_CHAIN_CONTEXT& chain, DWORD tolerated);

// The certificate's subject as an X.500 string ("CN=…, O=…"), its SHA-1
// thumbprint in lower-case hex, one attribute of its subject (empty when
// unreadable), and the SHA-256 of its public key.
std::string SubjectOf(PCCERT_CONTEXT certificate);
std::string ThumbprintOf(PCCERT_CONTEXT certificate);
bool SubjectAttributeIs(PCCERT_CONTEXT certificate, const char* attribute, const wchar_t* value) noexcept;
bool PublicKeySha256(PCCERT_CONTEXT certificate, std::uint8_t (&digest)[32]) noexcept;

}  // namespace webview2::webviewloader
