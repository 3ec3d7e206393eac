#pragma once

// The name of the object that marks one profile folder as in use by a running
// Tarnwick in this session. Kept apart from Win32 so it is tested natively.

#include <string>
#include <string_view>

namespace tarnwick {

// "Tarnwick-Instance-" and 16 hexadecimal digits: a 64-bit FNV-1a hash of
// the lower-cased UTF-8 path, so that the same folder spelt in another case
// gives the same name, the name holds no backslash (which Windows would read
// as a namespace below the one it is put in) and stays far below the length
// limit however long the path is. Text that is not well-formed UTF-8 is
// hashed as it is.
std::string instanceObjectName(std::string_view profile_path);

}  // namespace tarnwick
