#pragma once

#include <windows.h>

#include <string_view>

#include "webview2/error.h"

namespace webview2 {

// The host's view of the embedded browser. Every call comes on the window thread.
class browser {
 public:
  virtual ~browser() = default;

  // Creates the browser inside the window; returns once it is ready (true) or
  // has failed (false). Pumps the thread's messages while it waits.
  virtual bool Embed(HWND window) = 0;
  virtual void Eval(std::string_view script) = 0;
  // Moves keyboard focus into the browser, or remembers to once it is ready.
  virtual void Focus() = 0;
  virtual void Init(std::string_view script) = 0;
  virtual void Navigate(std::string_view url) = 0;
  virtual void NavigateToString(std::string_view html) = 0;
  virtual Error NotifyParentWindowPositionChanged() = 0;
  // Fits the browser to the window's client area.
  virtual void Resize() = 0;
};

}  // namespace webview2
