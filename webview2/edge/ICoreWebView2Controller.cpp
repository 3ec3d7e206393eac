/*
 * Forwards controller calls through their vtable slots, with the object as first argument, and
 * returns just the err part of each result.
 */
#include "webview2/edge/ICoreWebView2Controller.h"

namespace webview2::edge {

Error ICoreWebView2Controller::AddAcceleratorKeyPressed(
    ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) const {
  return vtbl->AddAcceleratorKeyPressed.CallMethod(Self(this), handler, token).err;
}

Error ICoreWebView2Controller::NotifyParentWindowPositionChanged() const {
  return vtbl->NotifyParentWindowPositionChanged.CallMethod(Self(this)).err;
}

// The reason goes to the runtime as given, with no range check here.
Error ICoreWebView2Controller::MoveFocus(std::uintptr_t reason) const {
  return vtbl->MoveFocus.CallMethod(Self(this), reason).err;
}

}  // namespace webview2::edge
