#pragma once

// The embedding's start-up step.

namespace webview2::edge {

// Makes the calling thread a single-threaded COM apartment, as the runtime
// requires of the thread that creates and calls the browser. Called once by
// the program's entry, on its initial thread, before the shell's own code; a
// C++ flow never moves between threads, so that thread stays the window
// thread for the whole run. A refusal (the thread is already in another
// apartment) is logged as a warning and start-up goes on: the runtime then
// refuses to create the browser, which is reported where that happens.
void InitializeComOnThisThread() noexcept;

}  // namespace webview2::edge
