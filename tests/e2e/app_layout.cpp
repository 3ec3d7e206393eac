/*
 * Sets up and starts one run of the program under test in a temporary folder of its own. The
 * AppRun constructor writes the runtime policy, creates the program and application data folders
 * and copies in the chosen program and, if the layout asks for one, a loader beside it.
 * WriteScript is optional and must come before Start, which decides then whether the new process
 * is given a script. The free functions locate built files and turn a process's modules or output
 * into lists that a test can compare.
 */
#include "tests/e2e/app_layout.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <sstream>

#include "tests/support/app_trace.h"

namespace tarnwick::testing {

// Paths are relative to the folder of the running test program, so the current directory doesn't
// matter.
std::wstring BuildFile(const wchar_t* relative) {
  return ThisProgramFolder() + L"\\" + relative;
}

std::wstring ProgramFile(Program program) {
  switch (program) {
    case Program::kProduct: return BuildFile(TARNWICK_E2E_PRODUCT_EXE);
    case Program::kMemoryRuntime: return BuildFile(TARNWICK_E2E_MEMORY_RUNTIME_EXE);
    case Program::kMemoryUnusable: return BuildFile(TARNWICK_E2E_MEMORY_UNUSABLE_EXE);
    case Program::kAnyLoaderBeside: return BuildFile(TARNWICK_E2E_ANY_LOADER_BESIDE_EXE);
  }
  return {};
}

// Uses EXPECT throughout, as a constructor can't use ASSERT: a failed step marks the test as
// failed and the remaining steps still run.
AppRun::AppRun(Layout layout)
    : program_folder_(temp_.Path() + L"\\program"),
      local_app_data_(temp_.Path() + L"\\appdata"),
      known_folder_(local_app_data_),
      script_path_(temp_.Path() + L"\\script.json"),
      trace_path_(temp_.Path() + L"\\trace.jsonl"),
      installed_(layout.installed),
      policy_(L"Tarnwick.exe",
              layout.installed == Installed::kNothing ? L"" : BuildFile(TARNWICK_E2E_SIMULATED_BROWSER)) {
  EXPECT_TRUE(policy_.InPlace()) << "the machine's runtime policy could not be written";
  EXPECT_TRUE(::CreateDirectoryW(program_folder_.c_str(), nullptr));
  EXPECT_TRUE(::CreateDirectoryW(local_app_data_.c_str(), nullptr));
  const std::wstring program = ProgramFile(layout.program);
  // Copied under one fixed name whichever build was chosen, matching the name the policy is
  // written for. TRUE makes the copy fail if the file already exists.
  EXPECT_TRUE(::CopyFileW(program.c_str(), (program_folder_ + L"\\Tarnwick.exe").c_str(), TRUE)) << Narrow(program);
  const wchar_t* beside = nullptr;
  switch (layout.beside) {
    case Beside::kNothing: break;
    case Beside::kSimulatedRuntime: beside = TARNWICK_E2E_SIMULATED_LOADER; break;
    case Beside::kCutShortImage: beside = TARNWICK_E2E_CUT_IMAGE; break;
    case Beside::kUnsignedLoader: beside = TARNWICK_E2E_SIGNED_FIXTURES L"\\fake_unsigned.dll"; break;
    case Beside::kResignedLoader: beside = TARNWICK_E2E_SIGNED_FIXTURES L"\\fake_resigned.dll"; break;
    case Beside::kMicrosoftLoader: beside = TARNWICK_E2E_SIGNED_FIXTURES L"\\microsoft.dll"; break;
  }
  if (beside != nullptr) {
    // The file takes the loader's name whatever it really is, so the cut image and the signature
    // fixtures sit where the program's own loader would.
    EXPECT_TRUE(::CopyFileW(BuildFile(beside).c_str(), (program_folder_ + L"\\WebView2Loader.dll").c_str(), TRUE))
        << Narrow(beside);
  }
}

void AppRun::WriteScript(const std::string& text) {
  WriteFile(script_path_, text);
  script_written_ = true;
}

bool AppRun::Start(const std::vector<EnvironmentChange>& changes) {
  // The middle field is true exactly where there is no value to give, as for the script when
  // WriteScript wasn't called.
  std::vector<EnvironmentChange> all = {
      {L"TARNWICK_SIM_TRACE", false, trace_path_},
      {L"TARNWICK_SIM_SCRIPT", !script_written_, script_written_ ? script_path_ : L""},
  };
  // Named for every run, so a runtime folder of the machine's own never serves.
  all.push_back({L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", installed_ == Installed::kNothing,
                 installed_ == Installed::kNothing ? L"" : BuildFile(TARNWICK_E2E_SIMULATED_BROWSER)});
  // The test's own changes come last, after the settings made for each run.
  all.insert(all.end(), changes.begin(), changes.end());
  return process_.Start(program_folder_ + L"\\Tarnwick.exe", L"", all);
}

std::vector<std::wstring> LoadedModules(DWORD process_id) {
  std::vector<std::wstring> names;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
  if (snapshot == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no module list of process " << process_id << ": error " << ::GetLastError();
    return names;
  }
  MODULEENTRY32W entry{};
  // Module32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Module32FirstW(snapshot, &entry); more; more = ::Module32NextW(snapshot, &entry)) {
    std::wstring name = entry.szModule;
    // Lower case throughout, because Windows file names ignore case and a module's spelling can
    // vary; a test should look for "webview2loader.dll".
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towlower(c); });
    names.push_back(name);
  }
  ::CloseHandle(snapshot);
  return names;
}

std::vector<std::string> LogLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  // A final line without a line feed is kept, and a closing line feed adds no empty entry:
  // "a\nb\n" gives two lines. Only the line feed is removed, so a carriage return would stay.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tarnwick::testing
