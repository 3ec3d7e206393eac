#pragma once

// Tarnwick.exe laid out as a user's machine would have it: a folder with the
// program and, or not, a WebView2Loader.dll beside it; a %LocalAppData% of
// its own, held for as long as the run lasts; the simulated runtime's script
// and trace next to them.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/browser_folder_policy.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"

namespace tarnwick::testing {

enum class Program {
  kProduct,          // Tarnwick.exe as built, Microsoft's loader image inside
  kMemoryRuntime,    // test build: the simulated runtime is the image inside
  kMemoryUnusable,   // test build: an image cut short is inside
  kAnyLoaderBeside,  // test build: as the product, but takes any loader beside it unjudged
};

// What lies beside the program as WebView2Loader.dll: a test runtime, or the
// signer check's fixtures (tests/loader/signed_fixtures.py).
enum class Beside {
  kNothing,
  kSimulatedRuntime,
  kCutShortImage,
  kUnsignedLoader,   // the tests' stand-in loader, which leaves a marker once mapped
  kResignedLoader,   // the same, signed by a certificate that names itself Microsoft Corporation
  kMicrosoftLoader,  // Microsoft's own, from the package
};

// Whether the machine has a runtime installed for Microsoft's loader to
// find: the simulated one, in a browser folder of its own that
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names.
enum class Installed { kNothing, kSimulatedRuntime };

struct Layout {
  Program program;
  Beside beside;
  Installed installed = Installed::kNothing;
};

// The ways the program reaches the simulated runtime: our loader selection
// replaced by it, beside the program (in the test build that takes it there)
// or inside it; and the shipped program alone in its folder, through
// Microsoft's loader mapped from memory, to the simulator installed as a
// runtime, as on a user's machine.
inline constexpr Layout kFromDisk{Program::kAnyLoaderBeside, Beside::kSimulatedRuntime};
inline constexpr Layout kFromMemory{Program::kMemoryRuntime, Beside::kNothing};
inline constexpr Layout kInstalled{Program::kProduct, Beside::kNothing, Installed::kSimulatedRuntime};

class AppRun {
 public:
  explicit AppRun(Layout layout);

  const std::wstring& ProgramFolder() const { return program_folder_; }
  const std::wstring& LocalAppData() const { return local_app_data_; }
  // Where Windows says %LocalAppData% is, for a run that needs another.
  LocalAppDataFolder& KnownFolder() { return known_folder_; }
  std::wstring Profile() const { return local_app_data_ + L"\\Dorvenmoor\\Tarnwick\\WebView2"; }
  const std::wstring& TracePath() const { return trace_path_; }
  // Where the script goes; the runtime reads it when the program starts it.
  void WriteScript(const std::string& text);

  // Starts the program with the script (when written) and the trace set,
  // then `changes` on top.
  bool Start(const std::vector<EnvironmentChange>& changes = {});
  ChildProcess& Process() { return process_; }

 private:
  TempFolder temp_;
  std::wstring program_folder_;
  std::wstring local_app_data_;
  LocalAppDataFolder known_folder_;
  std::wstring script_path_;
  std::wstring trace_path_;
  bool script_written_ = false;
  ChildProcess process_;
  Installed installed_;
  // The runtime installed, or not, for every Tarnwick.exe the machine starts
  // meanwhile.
  BrowserFolderPolicy policy_;
};

// Paths of the build's files, from the test's folder.
std::wstring BuildFile(const wchar_t* relative);
std::wstring ProgramFile(Program program);

// Base names, lower case, of the modules the system loader has mapped into
// the running process `process_id`.
std::vector<std::wstring> LoadedModules(DWORD process_id);

std::vector<std::string> LogLines(const std::string& output);

}  // namespace tarnwick::testing
