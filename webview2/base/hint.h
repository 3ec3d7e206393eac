#pragma once

namespace webview2 {

// How SetSize treats a width and height. Values of 4 and up act as HintNone.
enum Hint : int {
  HintNone = 0,   // set the window's client size
  HintFixed = 1,  // set it and stop the user from resizing
  HintMin = 2,    // record a minimum (outer) size
  HintMax = 3,    // record a maximum (outer) size
};

}  // namespace webview2
