#pragma once

// A scenario file: the simulated runtime's script for one behaviour of the
// whole program, when the run has gone far enough to close the window, and
// what the trace and the log must then show.
//
//   {"about": "...", "paths": ["disk", "memory"],
//    "script": {...},                       the runtime's script (its README)
//    "until": [{"match": {...}, "atLeast": n}, ...],
//    "expect": [{"match": {...}, "count": n | "lines": [{...}, ...] |
//                "each": {...} | "last": {...}, "why": "..."}, ...],
//    "log": ["message", ...],               the whole log; none when absent
//    "launches": ["url", ...]}              what the default browser was started
//                                           with, in any order; none when absent
//
// "match" selects the trace lines that hold all its fields; "lines" are the
// selected lines in order, each holding the fields given. Text anywhere may
// name ${start} (the start page), ${app} (the app's origin, no slash) and
// ${profile} (the profile folder the run should use).

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarnwick::testing {

using Json = nlohmann::json;

struct ScenarioFile {
  std::string name;  // the file name without ".json"
  Json content;
};

// Every scenario in the folder, by name; a file that does not parse is a
// scenario with a null content (the test then fails on it).
std::vector<ScenarioFile> LoadScenarios();

// `value` with every ${name} in its texts (keys too) replaced.
Json Substitute(const Json& value, const std::map<std::string, std::string>& names);

// Whether every "until" condition holds in `trace`.
bool Reached(const std::vector<Json>& trace, const Json& until);

// Checks every "expect" item against `trace`.
void ExpectTrace(const std::vector<Json>& trace, const Json& expect);

}  // namespace tarnwick::testing
