#pragma once

#include <string_view>

namespace tarnwick {

// Opens `url` in the user's default browser when openableExternally allows it
// and the LaunchGate admits it (fresh user input since the last launch);
// anything else is dropped without a word, as a refused navigation always
// was. Runs on the window thread (a single-threaded COM apartment), outside
// runtime callbacks.
void openExternally(std::string_view url) noexcept;

}  // namespace tarnwick
