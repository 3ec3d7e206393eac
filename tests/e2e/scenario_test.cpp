// Every scenario file, on each loader path it names and, always, as on a
// user's machine: the shipped program alone in its folder, Microsoft's loader
// from memory finding the simulator installed as the runtime. The program is
// started in its own folder, its window on the virtual display, the runtime
// scripted by the file; the user's close ends every run, with status 0.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tarnwick/build_settings.h"
#include "tests/e2e/app_layout.h"
#include "tests/e2e/link_handler.h"
#include "tests/e2e/scenario.h"
#include "tests/support/app_trace.h"
#include "tests/support/log_line.h"
#include "webview2/bridge/app_badge.h"

namespace tarnwick::testing {
namespace {

struct Row {
  ScenarioFile scenario;
  std::string path;  // "disk", "memory" or "installed"
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (ScenarioFile& scenario : LoadScenarios()) {
    const Json paths =
        scenario.content.is_object() ? scenario.content.value("paths", Json::array({"disk"})) : Json::array({"disk"});
    bool installed = false;
    for (const Json& path : paths) {
      rows.push_back({scenario, path.get<std::string>()});
      installed = installed || path == "installed";
    }
    if (!installed) rows.push_back({scenario, "installed"});
  }
  return rows;
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.scenario.name << " (" << row.path << ")";
}

bool Has(const std::vector<std::wstring>& names, const wchar_t* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class Scenario : public ::testing::TestWithParam<Row> {};

// The URLs the default browser should have got (the recorders run side by
// side, so their lines come in any order): each as the one argument of the
// registered command, quoted as the command quotes "%1" and nothing added, in
// the program's own working folder.
void ExpectLaunches(const LinkHandler& browser, const Json& expected) {
  const std::vector<Json> launches = browser.Launches();
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(::GetCurrentDirectoryW(MAX_PATH, folder.data()));
  std::vector<std::string> got;
  for (const Json& launch : launches) {
    const Json args = launch.value("args", Json());
    ASSERT_TRUE(args.is_array() && args.size() == 1 && args[0].is_string()) << launch.dump();
    const std::string url = args[0].get<std::string>();
    got.push_back(url);
    EXPECT_EQ(launch.value("commandLine", ""), "\"" + Narrow(browser.Recorder()) + "\" \"" + url + "\"")
        << launch.dump();
    EXPECT_EQ(launch.value("workingFolder", ""), Narrow(folder)) << launch.dump();
  }
  std::vector<std::string> wanted;
  for (const Json& url : expected) wanted.push_back(url.get<std::string>());
  std::sort(got.begin(), got.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(got, wanted);
}

TEST(ScenarioFolder, IsFound) {
  EXPECT_FALSE(LoadScenarios().empty()) << Narrow(BuildFile(TARNWICK_E2E_SCENARIOS));
}

TEST_P(Scenario, RunsAsTheFileSays) {
  const Row& row = GetParam();
  ASSERT_TRUE(row.scenario.content.is_object()) << row.scenario.name << ".json is not a JSON object";
  const bool from_memory = row.path == "memory";
  const bool installed = row.path == "installed";
  ASSERT_TRUE(from_memory || installed || row.path == "disk") << row.path;
  AppRun run(from_memory ? kFromMemory : installed ? kInstalled : kFromDisk);
  const Json scenario =
      Substitute(row.scenario.content, {{"start", tarnwick::settings::kStartUrl},
                                        {"app", std::string("https://") + tarnwick::settings::kAppHost},
                                        {"signin", std::string("https://") + tarnwick::settings::kSignInHost},
                                        {"profile", Narrow(run.Profile())},
                                        {"appBadgeScript", std::string(webview2::kAppBadgeScript)}});
  run.WriteScript(scenario.value("script", Json::object()).dump());
  // Every run has the recorder as its default browser: a scenario without
  // "launches" shows that nothing was handed to it.
  LinkHandler browser(run.TracePath() + L".launches");
  ASSERT_TRUE(browser.Installed()) << "the https handler could not be replaced";
  ASSERT_TRUE(run.Start({{L"TARNWICK_LINK_RECORD", false, browser.Record()}}));
  HWND window = run.Process().WaitForWindow(L"webview", kAppTimeoutMs);
  ASSERT_NE(window, nullptr) << "no window appeared";

  const Json until = scenario.value(
      "until", Json::array({{{"match", {{"type", "outcome"}, {"event", "DocumentCreated"}}}, {"atLeast", 1}}}));
  const bool reached =
      Reached(WaitForTrace(run.TracePath(), [&](const std::vector<Json>& t) { return Reached(t, until); }), until);
  EXPECT_TRUE(reached) << "the run never got to " << until.dump();

  // Which loader served, seen from outside: the system maps the one from
  // disk; the image from memory is no module of the system's at all. An
  // installed runtime is a module that Microsoft's loader had mapped.
  const std::vector<std::wstring> modules = LoadedModules(run.Process().ProcessId());
  const bool loader_file =
      ::GetFileAttributesW((run.ProgramFolder() + L"\\WebView2Loader.dll").c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool loader_from_disk = !from_memory && !installed;
  EXPECT_EQ(loader_file, loader_from_disk);
  EXPECT_EQ(Has(modules, L"webview2loader.dll"), loader_from_disk);
  EXPECT_FALSE(Has(modules, L"webview2simruntime.dll"));
  EXPECT_EQ(Has(modules, L"embeddedbrowserwebview.dll"), installed);
  EXPECT_TRUE(Has(modules, L"tarnwick.exe")) << "the module list was read";

  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ChildResult result = run.Process().Wait(kAppTimeoutMs);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;

  const std::vector<Json> trace = ReadTrace(run.TracePath());
  EXPECT_FALSE(Lines(trace, "entry").empty()) << "the runtime was started";
  if (installed) {
    for (const Json& entry : Lines(trace, "entry")) {
      EXPECT_EQ(entry.value("export", ""), "CreateWebViewEnvironmentWithOptionsInternal") << entry.dump();
    }
  }
  const DWORD profile = ::GetFileAttributesW(run.Profile().c_str());
  EXPECT_TRUE(profile != INVALID_FILE_ATTRIBUTES && (profile & FILE_ATTRIBUTE_DIRECTORY) != 0)
      << "the profile folder was created";
  ExpectTrace(trace, scenario.value("expect", Json::array()));

  ExpectLaunches(browser, scenario.value("launches", Json::array()));

  const std::vector<std::string> log = LogLines(result.stderr_text);
  const Json expected_log = scenario.value("log", Json::array());
  EXPECT_EQ(log.size(), expected_log.size()) << result.stderr_text;
  for (std::size_t i = 0; i < std::min(log.size(), expected_log.size()); ++i) {
    EXPECT_TRUE(IsLogLine(log[i], expected_log[i].get<std::string>())) << log[i];
  }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = info.param.scenario.name + "_" + info.param.path;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Scenario, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace tarnwick::testing
