/*
 * Reads the kind of process failure through the one slot the interface adds to IUnknown, as a
 * typed enum value or an error.
 */
#include "webview2/edge/ICoreWebView2ProcessFailedEventArgs.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<COREWEBVIEW2_PROCESS_FAILED_KIND> ICoreWebView2ProcessFailedEventArgs::GetProcessFailedKind()
    const {
  return typed::Get<COREWEBVIEW2_PROCESS_FAILED_KIND>(vtbl->GetProcessFailedKind, Self(this));
}

}  // namespace webview2::edge
