#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "webview2/base/error.h"

namespace webview2 {

// The last line of a start-up whose browser could not be embedded; the lines
// before it, wrapped in the error, say why.
inline constexpr char kNotCreatedMessage[] = "WebView2 could not be created";

// The host's view of the embedded browser. Every call comes on the window thread.
class browser {
 public:
  virtual ~browser() = default;

  // Creates the browser inside the window; returns once it is ready, or the
  // wait was ended by a quit message (success: see the embedding for which),
  // or it has failed (the error, with the lines to log). Pumps the thread's
  // messages while it waits.
  virtual Error Embed(HWND window) = 0;
  // What ended the browser after start-up (a failed recovery, a runtime answer
  // that cannot be read): the host's loop ends, and Run returns it. Success
  // while the browser is fine.
  virtual Error Failure() const = 0;
  virtual void Eval(std::string_view script) = 0;
  // The number of the document shown now: it changes with every top-level
  // navigation that goes ahead, and with a browser that replaces a failed one.
  virtual std::uint64_t Document() const = 0;
  // Eval, while `document` is still the one shown: a reply meant for a page
  // that has gone is dropped, never run in the page that replaced it.
  virtual void EvalInDocument(std::string_view script, std::uint64_t document) = 0;
  // Moves keyboard focus into the browser, or remembers to once it is ready.
  virtual void Focus() = 0;
  virtual void Init(std::string_view script) = 0;
  virtual void Navigate(std::string_view url) = 0;
  virtual void NavigateToString(std::string_view html) = 0;
  virtual Error NotifyParentWindowPositionChanged() = 0;
  // Fits the browser to the window's client area.
  virtual void Resize() = 0;
  // Whether the browser is shown: hidden, it draws nothing and its page sees
  // itself hidden; it keeps running. Remembered for a browser not yet ready.
  virtual void SetVisible(bool visible) = 0;
  // The page shown now (WebView::Url).
  virtual std::string Url() const = 0;
  // The zoom kept as the browser's default (WebView::Zoom).
  virtual double Zoom() const = 0;
};

}  // namespace webview2
