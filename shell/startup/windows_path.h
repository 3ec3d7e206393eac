#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnwick {

// Cleans a Windows path: forward slashes become backslashes, repeated
// separators collapse, "." segments are dropped and ".." removes the segment
// before it (never climbing above the root of a rooted path). The volume
// ("C:" or "\\server\share") is kept as it is. An empty path cleans to ".".
std::string CleanWindowsPath(std::string_view path);

// Joins the non-empty elements with backslashes and cleans the result.
std::string JoinWindowsPath(std::initializer_list<std::string_view> elements);

// Whether `path` names one place whatever the working folder and drive: a
// drive and its root ("C:\...") or a share ("\\server\share...").
bool IsFullWindowsPath(std::string_view path);

}  // namespace tarnwick
