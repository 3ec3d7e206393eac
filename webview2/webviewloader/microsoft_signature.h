#pragma once

// Whether a file is Microsoft's own: the judgement a WebView2Loader.dll found
// beside the program must pass before anything of it is mapped. Windows only.

#include <windows.h>

#include "webview2/base/error.h"

namespace webview2::webviewloader {

// How a file found beside the program is judged before it is loaded: no
// error when it may be loaded, else why not. `file` is the open file itself
// (the judgement reads it, not the path, so what was judged is what is
// loaded); `path` names it for messages and the system's records.
using BesideLoaderJudge = Error (*)(HANDLE file, const wchar_t* path) noexcept;

// Microsoft's signature, told three ways, all of which must hold:
//  - Windows judges the Authenticode signature valid (WinVerifyTrust,
//    WINTRUST_ACTION_GENERIC_VERIFY_V2, no UI, no revocation fetch): the
//    file is unchanged since it was signed, the chain leads to a root the
//    machine trusts, the certificates were valid when it was signed;
//  - the signer's chain is whole and trusted as built (no partial chain, no
//    untrusted root, no bad signature; its times are WinVerifyTrust's to
//    judge against the signature's time stamp), and its root is one of
//    Microsoft's code-signing roots, told by the SHA-256 of its public key
//    (Microsoft Root Certificate Authority 2010 or 2011): a certificate that
//    only names itself Microsoft's has another key;
//  - the leaf's subject is Microsoft Corporation's own (organisation and
//    common name "Microsoft Corporation"), so a third party's driver that
//    Microsoft countersigned for Windows Update is not taken for Microsoft's.
// Under Wine WinVerifyTrust also answers 0 for an untrusted or self-signed
// signer; the chain checks refuse those there too. The system libraries
// (wintrust.dll, crypt32.dll) are loaded on the first call only.
Error SignedByMicrosoft(HANDLE file, const wchar_t* path) noexcept;

// The judgement the process-wide loader source uses: SignedByMicrosoft. Test
// builds that keep a test runtime beside the program define their own in an
// object of their own (tests/support/any_loader_beside.cpp), which the linker
// then takes instead of this one; Tarnwick.exe has this one.
BesideLoaderJudge ProcessBesideLoaderJudge() noexcept;

}  // namespace webview2::webviewloader
