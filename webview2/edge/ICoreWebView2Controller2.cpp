/*
 * Asks a controller for its extended interface and sets the default background colour through it.
 */
#include "webview2/edge/ICoreWebView2Controller2.h"

namespace webview2::edge {

Error ICoreWebView2Controller2::PutDefaultBackgroundColor(COREWEBVIEW2_COLOR color) const {
  // The colour goes by value, packed into one argument word.
  return vtbl->PutDefaultBackgroundColor.CallMethod(Self(this), ColorWord(color)).err;
}

Result<ICoreWebView2Controller2*> QueryController2(const ICoreWebView2Controller* controller) {
  ICoreWebView2Controller2* face = nullptr;
  const auto asked = controller->vtbl->QueryInterface.CallMethod(
      Self(controller), &IID_ICoreWebView2Controller2, &face);
  if (asked.err) return {nullptr, asked.err};
  // Success with a null pointer becomes an error too, so a caller who checks err alone never gets
  // null.
  if (face == nullptr) return {nullptr, Error("the controller gave no ICoreWebView2Controller2")};
  return {face, Error()};
}

}  // namespace webview2::edge
