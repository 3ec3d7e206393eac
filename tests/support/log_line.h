#pragma once

#include <cctype>
#include <string_view>

namespace tarnwick::testing {

// Whether `line` is "YYYY/MM/DD HH:MM:SS " + message (no line feed), as the
// standard logger writes it.
inline bool IsLogLine(std::string_view line, std::string_view message) {
  constexpr std::string_view shape = "dddd/dd/dd dd:dd:dd ";
  if (line.size() != shape.size() + message.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return line.substr(shape.size()) == message;
}

// Whether `output` is exactly one log line with `message`, ended by a line feed.
inline bool IsSingleLogLine(std::string_view output, std::string_view message) {
  if (output.empty() || output.back() != '\n') return false;
  output.remove_suffix(1);
  return output.find('\n') == std::string_view::npos && IsLogLine(output, message);
}

}  // namespace tarnwick::testing
