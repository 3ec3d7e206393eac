// Every way the program's start-up can fail, from outside: the layout and
// the environment a user's machine could have, or the runtime failing as
// scripted; each ends with its own last log line and status 1.
//
// Not here: Eval with a NUL. Nothing outside the program can make it: the
// shell evaluates only the page bridge's reply scripts, which carry a page's
// text as JSON, where a NUL is written \u0000. The edge tests run that row
// in a child process (tests/edge/chromium_child_test.cpp).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarnwick/build_settings.h"
#include "tests/e2e/app_layout.h"
#include "tests/support/app_trace.h"
#include "tests/support/log_line.h"
#include "webview2/base/win32.h"

namespace tarnwick::testing {
namespace {

// What Windows says %LocalAppData% is (the environment's variable of that
// name counts for nothing: tests/shell/startup/profile_test.cpp).
enum class AppData { kFolder, kRelative, kFileWhereTheProfileGoes };

struct Row {
  const char* name;
  Layout layout;
  AppData app_data;
  std::string script;  // empty: none
  // The messages the log ends with; ${LocalAppData} stands for the run's.
  std::vector<std::string> log;
  bool whole_log = true;  // nothing was logged before them
  bool no_window = false;
  // Written once the first runtime session has read its script: what the
  // runtime started after that one finds.
  std::string later_script{};
};

std::string Replace(std::string text, const std::string& name, const std::string& value) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

// What the system says for `code`, as the product quotes it.
std::string Says(DWORD code) {
  return webview2::w32::ErrorText(code);
}

TEST(FatalStartUp, EachPathEndsWithItsLineAndStatusOne) {
  const std::string unspecified = "80004005: " + Says(0x80004005);
  const std::string not_created = "WebView2 could not be created";
  const std::string from_disk = "Error calling Webview2Loader: Unable to load WebView2Loader.dll from disk: ";
  const std::string cut_short = " -- or from memory: invalid PE image: section 0 (.text) data lies outside the file";
  const Layout product_alone{Program::kProduct, Beside::kNothing};
  // A file beside Tarnwick.exe that Microsoft did not sign is never loaded.
  const std::string ignored = "A WebView2Loader.dll beside Tarnwick.exe was ignored: it is not signed by Microsoft";
  const std::string cut_unsigned = "it carries no Authenticode signature";
  const Row rows[] = {
      {"a relative %LocalAppData%",
       product_alone,
       AppData::kRelative,
       "",
       {"locate desktop profile: the %LocalAppData% Windows gives is not a full path: shared-folder"},
       true,
       true},
      {"a file where the profile folder goes",
       product_alone,
       AppData::kFileWhereTheProfileGoes,
       "",
       {"create desktop profile: mkdir ${LocalAppData}\\Dorvenmoor: not a directory"},
       true,
       true},
      {"no runtime: Microsoft's loader, from memory, finds none",
       product_alone,
       AppData::kFolder,
       "",
       {"Result: 80070002", not_created}},
      {"an unusable WebView2Loader.dll beside the program: Microsoft's loader from memory instead",
       {Program::kProduct, Beside::kCutShortImage},
       AppData::kFolder,
       "",
       {ignored, "Result: 80070002", not_created}},
      {"no loader beside the program and an unusable image inside it",
       {Program::kMemoryUnusable, Beside::kNothing},
       AppData::kFolder,
       "",
       {from_disk + Says(ERROR_MOD_NOT_FOUND) + cut_short, not_created}},
      {"unusable beside the program and inside it",
       {Program::kMemoryUnusable, Beside::kCutShortImage},
       AppData::kFolder,
       "",
       {ignored,
        from_disk + "the WebView2Loader.dll beside Tarnwick.exe is not signed by Microsoft: " + cut_unsigned +
            cut_short,
        not_created}},
      // Taken unjudged, the cut image is tried and refused by the system.
      {"unusable beside the build that takes any loader there, and no runtime",
       {Program::kAnyLoaderBeside, Beside::kCutShortImage},
       AppData::kFolder,
       "",
       {"Result: 80070002", not_created}},
      {"the environment cannot be created",
       kFromDisk,
       AppData::kFolder,
       R"({"environment":{"hresult":"0x80004005"}})",
       {"Creating environment failed with 80004005"}},
      {"the controller cannot be created",
       kFromDisk,
       AppData::kFolder,
       R"({"controller":{"hresult":"0x8007000e"}})",
       {"Creating controller failed with 8007000e"}},
      {"the browser's settings cannot be read",
       kFromDisk,
       AppData::kFolder,
       R"({"faults":[{"call":"ICoreWebView2.get_Settings","hresult":"0x80004005"}]})",
       {unspecified}},
      {"context menus cannot be switched off",
       kFromDisk,
       AppData::kFolder,
       R"({"faults":[{"call":"ICoreWebView2Settings.put_AreDefaultContextMenusEnabled","hresult":"0x80004005"}]})",
       {unspecified}},
      // The window is never left with a browser that navigates unconfined.
      {"navigations cannot be confined",
       kFromDisk,
       AppData::kFolder,
       R"({"faults":[{"call":"ICoreWebView2.add_NavigationStarting","hresult":"0x80004005"}]})",
       {"The browser could not be confined: the browser refused a handler for NavigationStarting: " + unspecified}},
      {"new windows cannot be refused",
       kFromDisk,
       AppData::kFolder,
       R"({"faults":[{"call":"ICoreWebView2.add_NewWindowRequested","hresult":"0x80004005"}]})",
       {"The browser could not be confined: the browser refused a handler for NewWindowRequested: " + unspecified}},
      {"developer tools cannot be switched off",
       kFromDisk,
       AppData::kFolder,
       R"({"faults":[{"call":"ICoreWebView2Settings.put_AreDevToolsEnabled","hresult":"0x80004005"}]})",
       {unspecified}},
      {"the browser process exits on every load",
       kFromDisk,
       AppData::kFolder,
       R"({"pages":{"${start}":[{"event":"processFailed","kind":0}]}})",
       {"Warning: the browser process exited; starting a new one", "The browser process keeps exiting; giving up"},
       false},
      // The environment comes late, so the second script is in place long
      // before the browser process exits.
      {"the browser process exits and no new one starts",
       kFromDisk,
       AppData::kFolder,
       R"({"environment":{"delay":1500},
           "pages":{"${start}":[{"event":"processFailed","kind":0,"times":1}]}})",
       {"Warning: the browser process exited; starting a new one", "Result: 80004005",
        "The browser process exited and a new one could not be started"},
       true,
       false,
       R"({"entryResult":"0x80004005"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppRun run(row.layout);
    if (row.app_data == AppData::kRelative) run.KnownFolder().Set(L"shared-folder");
    if (row.app_data == AppData::kFileWhereTheProfileGoes) WriteFile(run.LocalAppData() + L"\\Dorvenmoor", "");
    if (!row.script.empty()) run.WriteScript(Replace(row.script, "${start}", tarnwick::settings::kStartUrl));
    ASSERT_TRUE(run.Start());
    if (!row.later_script.empty()) {
      const auto started = [](const std::vector<Json>& trace) { return !Lines(trace, "entry").empty(); };
      EXPECT_TRUE(started(WaitForTrace(run.TracePath(), started)));
      run.WriteScript(row.later_script);
    }
    if (row.no_window) {
      EXPECT_EQ(run.Process().WaitForWindow(L"webview", 3000), nullptr) << "no window may appear";
    }
    const ChildResult result = run.Process().Wait(kAppTimeoutMs);
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 1u) << result.stderr_text;
    const std::vector<std::string> log = LogLines(result.stderr_text);
    if (row.whole_log) {
      EXPECT_EQ(log.size(), row.log.size()) << result.stderr_text;
    } else {
      EXPECT_GE(log.size(), row.log.size()) << result.stderr_text;
    }
    for (std::size_t i = 1; i <= std::min(log.size(), row.log.size()); ++i) {
      const std::string expected = Replace(row.log[row.log.size() - i], "${LocalAppData}", Narrow(run.LocalAppData()));
      EXPECT_TRUE(IsLogLine(log[log.size() - i], expected)) << log[log.size() - i] << "\nexpected: " << expected;
    }
  }
}

}  // namespace
}  // namespace tarnwick::testing
