/*
 * Loads scenario files, fills in their placeholders and judges a trace against them. Reached and
 * ExpectTrace both select trace lines through Matching, which relies on Holds to compare fields
 * literally. Substitute therefore has to run on the conditions first, or a placeholder left in
 * them is compared as plain text.
 */
#include "tests/e2e/scenario.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/e2e/app_layout.h"

namespace tarnwick::testing {
namespace {

// The search resumes after the inserted value, so a value containing its own placeholder cannot
// loop for ever. Names are taken in map order: a ${start} inside the value of "app" is still
// replaced, but not the reverse. Unknown placeholders stay as they are.
std::string Replace(std::string text, const std::map<std::string, std::string>& names) {
  for (const auto& [name, value] : names) {
    const std::string placeholder = "${" + name + "}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

// Extra fields in the line are ignored at the top level only; nested values must be equal as a
// whole. {"a":1} holds in {"a":1,"b":2}, and empty fields hold in any line.
bool Holds(const Json& line, const Json& fields) {
  for (const auto& [key, value] : fields.items()) {
    if (!line.contains(key) || line[key] != value) return false;
  }
  return true;
}

std::vector<Json> Matching(const std::vector<Json>& trace, const Json& match) {
  std::vector<Json> found;
  std::copy_if(trace.begin(), trace.end(), std::back_inserter(found),
               [&](const Json& line) { return Holds(line, match); });
  return found;
}

std::string Dump(const std::vector<Json>& lines) {
  std::string text;
  for (const Json& line : lines) text += "\n  " + line.dump();
  return text;
}

}  // namespace

std::vector<ScenarioFile> LoadScenarios() {
  std::vector<ScenarioFile> scenarios;
  const std::wstring folder = BuildFile(TARNWICK_E2E_SCENARIOS);
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*.json").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return scenarios;
  do {
    const std::wstring file = data.cFileName;
    std::ifstream in((folder + L"\\" + file).c_str(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Json content = Json::parse(text, nullptr, false);
    // With exceptions switched off, a failed parse gives a discarded value; null replaces it so
    // that the scenario stays in the list.
    if (content.is_discarded()) content = nullptr;
    scenarios.push_back({Narrow(file.substr(0, file.size() - 5)), std::move(content)});
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  // The search returns files in the file system's order, so sorting keeps the list the same
  // everywhere.
  std::sort(scenarios.begin(), scenarios.end(),
            [](const ScenarioFile& a, const ScenarioFile& b) { return a.name < b.name; });
  return scenarios;
}

Json Substitute(const Json& value, const std::map<std::string, std::string>& names) {
  if (value.is_string()) return Replace(value.get<std::string>(), names);
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(Substitute(item, names));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) out[Replace(key, names)] = Substitute(item, names);
    return out;
  }
  return value;
}

// An empty list is reached at once. Since matches are only counted against a minimum, lines added
// to the trace cannot undo a condition.
bool Reached(const std::vector<Json>& trace, const Json& until) {
  return std::all_of(until.begin(), until.end(), [&](const Json& condition) {
    return Matching(trace, condition.at("match")).size() >= condition.at("atLeast").get<std::size_t>();
  });
}

void ExpectTrace(const std::vector<Json>& trace, const Json& expect) {
  for (const Json& item : expect) {
    const std::vector<Json> found = Matching(trace, item.at("match"));
    SCOPED_TRACE(item.value("why", "") + " " + item.at("match").dump() + Dump(found));
    // A count of 0 checks that no such line was traced.
    if (item.contains("count")) {
      EXPECT_EQ(found.size(), item["count"].get<std::size_t>());
    }
    if (item.contains("lines")) {
      const Json& lines = item["lines"];
      EXPECT_EQ(found.size(), lines.size());
      for (std::size_t i = 0; i < std::min(found.size(), lines.size()); ++i) {
        EXPECT_TRUE(Holds(found[i], lines[i])) << "line " << i << " lacks " << lines[i].dump();
      }
    }
    if (item.contains("each")) {
      // Without this, the loop would pass when nothing matched.
      EXPECT_FALSE(found.empty());
      for (const Json& line : found) EXPECT_TRUE(Holds(line, item["each"])) << line.dump();
    }
    if (item.contains("last")) {
      EXPECT_FALSE(found.empty());
      if (!found.empty()) {
        EXPECT_TRUE(Holds(found.back(), item["last"])) << "the last lacks " << item["last"].dump();
      }
    }
  }
}

}  // namespace tarnwick::testing
