#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// The arguments after the program's own name, from the wide command line as
// Windows splits it, in UTF-8 (a lone surrogate becomes U+FFFD). None when
// the command line cannot be read.
std::vector<std::string> programArguments();

}  // namespace tarnwick
