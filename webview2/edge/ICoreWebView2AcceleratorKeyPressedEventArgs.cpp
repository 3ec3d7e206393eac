/*
 * Reads the fields of a key event and writes its handled mark, each method giving one vtable slot
 * and the object to a typed helper.
 */
#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventArgs.h"

#include "webview2/edge/typed.h"

namespace webview2::edge {

Result<COREWEBVIEW2_KEY_EVENT_KIND> ICoreWebView2AcceleratorKeyPressedEventArgs::GetKeyEventKind()
    const {
  return typed::Get<COREWEBVIEW2_KEY_EVENT_KIND>(vtbl->GetKeyEventKind, Self(this));
}

Result<std::uintptr_t> ICoreWebView2AcceleratorKeyPressedEventArgs::GetVirtualKey() const {
  return typed::Get<std::uintptr_t>(vtbl->GetVirtualKey, Self(this));
}

Result<COREWEBVIEW2_PHYSICAL_KEY_STATUS>
ICoreWebView2AcceleratorKeyPressedEventArgs::GetPhysicalKeyStatus() const {
  return typed::Get<COREWEBVIEW2_PHYSICAL_KEY_STATUS>(vtbl->GetPhysicalKeyStatus, Self(this));
}

Error ICoreWebView2AcceleratorKeyPressedEventArgs::PutHandled(bool handled) const {
  // COM's BOOL is a 32-bit integer, so the C++ bool goes through PutBool and not straight into the
  // slot.
  return typed::PutBool(vtbl->PutHandled, Self(this), handled);
}

}  // namespace webview2::edge
