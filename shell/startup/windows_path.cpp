/*
 * Cleans, joins and classifies Windows paths as text alone, without asking the file system.
 * VolumeLength splits off the drive or share, and the cleaning, the joining and the full-path test
 * all build on it. Joining glues the elements together first and cleans once, so a ".." in one
 * element can remove a segment of an earlier one.
 */
#include "shell/startup/windows_path.h"

#include <vector>

namespace tarnwick {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the volume at the start of the path: "C:" or "\\server\share".
std::size_t VolumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) return 2;
  if (path.size() >= 5 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
    std::size_t n = 3;
    while (n < path.size() && !IsSeparator(path[n])) ++n;
    // A share needs a name after exactly one separator. "\\server\" therefore has no volume and
    // cleans to "\server".
    if (n + 1 < path.size() && !IsSeparator(path[n + 1])) {
      ++n;
      while (n < path.size() && !IsSeparator(path[n])) ++n;
      return n;
    }
  }
  return 0;
}

}  // namespace

std::string CleanWindowsPath(std::string_view path) {
  std::size_t volume_length = VolumeLength(path);
  std::string volume(path.substr(0, volume_length));
  for (char& c : volume) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = path.substr(volume_length);
  // Read before the split, which drops all separators: "C:a" must stay apart from "C:\a".
  const bool rooted = !rest.empty() && IsSeparator(rest[0]);

  std::vector<std::string_view> segments;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    std::string_view segment = rest.substr(start, i - start);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." with nothing left to remove is kept in an unrooted path and dropped in a rooted
      // one: "a\..\..\b" gives "..\b", "C:\..\b" gives "C:\b".
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!rooted) {
        segments.push_back(segment);
      }
      continue;
    }
    segments.push_back(segment);
  }

  std::string out = volume;
  if (rooted) out.push_back('\\');
  for (std::size_t k = 0; k < segments.size(); ++k) {
    if (k > 0) out.push_back('\\');
    out.append(segments[k]);
  }
  if (out.empty()) return ".";
  if (out == volume && volume_length == 2) out.push_back('.');  // "C:" alone is "C:."
  return out;
}

std::string JoinWindowsPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    // "C:" + "a" is the drive-relative "C:a", not the rooted "C:\a".
    const bool bare_drive = joined.size() == 2 && VolumeLength(joined) == 2;
    // An element that ends in a separator gets a second one here, which the cleaning collapses.
    if (!joined.empty() && !bare_drive) joined.push_back('\\');
    joined.append(element);
  }
  if (joined.empty()) return "";
  return CleanWindowsPath(joined);
}

bool IsFullWindowsPath(std::string_view path) {
  const std::size_t volume_length = VolumeLength(path);
  // Length 2 can only be a drive, as the shortest share, "\\a\b", has 5. "C:" and "C:a" depend on
  // the drive's current folder and are refused.
  if (volume_length == 2) return path.size() > 2 && IsSeparator(path[2]);
  return volume_length > 0;
}

}  // namespace tarnwick
