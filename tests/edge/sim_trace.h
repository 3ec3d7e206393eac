#pragma once

// Reading the simulated runtime's trace: one JSON object a line.

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace webview2::testing {

inline std::vector<nlohmann::json> ReadSimTrace(const std::wstring& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream file(path.c_str(), std::ios::binary);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
  }
  return lines;
}

// The lines that hold every key of `fields` with its value.
inline std::vector<nlohmann::json> FindInSimTrace(const std::vector<nlohmann::json>& trace,
                                                  const nlohmann::json& fields) {
  std::vector<nlohmann::json> found;
  for (const nlohmann::json& line : trace) {
    bool matches = true;
    for (const auto& [key, value] : fields.items()) {
      if (!line.contains(key) || line[key] != value) matches = false;
    }
    if (matches) found.push_back(line);
  }
  return found;
}

}  // namespace webview2::testing
