// What each build of the program carries as its loader image. The test
// builds define the image in an object of their own, ahead of the loader
// library; that the linker then leaves Microsoft's image out is what the
// memory rows of the other tests rely on, so it is checked on the bytes.
// Every build carries its image packed; the program's inflate must give back
// the very file the build packed: for the product, the DLL restored from
// Microsoft's package and checked against its pinned SHA-256
// (tests/shell/check_executable.py checks the same bytes with Python's zlib).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/e2e/app_layout.h"
#include "tests/support/app_trace.h"
#include "tests/support/log_line.h"
#include "webview2/webviewloader/inflate.h"

namespace tarnwick::testing {
namespace {

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Carries(const std::string& program, const std::string& image) {
  return std::search(program.begin(), program.end(), std::boyer_moore_horspool_searcher(image.begin(), image.end())) !=
         program.end();
}

// The bytes the program's inflate expands `packed` to, given room for `size`.
std::string Expand(const std::string& packed, std::size_t size) {
  std::string out(size, '\0');
  const auto e = webview2::webviewloader::Inflate({reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()},
                                                  {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  if (e != webview2::webviewloader::InflateError::kNone) return webview2::webviewloader::InflateErrorText(e);
  return out;
}

TEST(LoaderImage, EachBuildCarriesItsOwnImagePackedAndNoOther) {
  const std::string microsoft = ReadAll(BuildFile(TARNWICK_E2E_MICROSOFT_LOADER));
  const std::string simulated = ReadAll(BuildFile(TARNWICK_E2E_SIMULATED_LOADER));
  const std::string cut_short = ReadAll(BuildFile(TARNWICK_E2E_CUT_IMAGE));
  ASSERT_GT(microsoft.size(), 100000u);
  ASSERT_GT(simulated.size(), 100000u);
  ASSERT_EQ(cut_short.size(), 4096u);
  ASSERT_EQ(simulated.compare(0, cut_short.size(), cut_short), 0) << "the unusable image is the runtime cut short";

  const std::string microsoft_packed = ReadAll(BuildFile(TARNWICK_E2E_MICROSOFT_PACKED));
  const std::string simulated_packed = ReadAll(BuildFile(TARNWICK_E2E_SIMULATED_PACKED));
  const std::string cut_packed = ReadAll(BuildFile(TARNWICK_E2E_CUT_PACKED));
  EXPECT_LT(microsoft_packed.size(), microsoft.size());
  EXPECT_TRUE(Expand(microsoft_packed, microsoft.size()) == microsoft) << "not Microsoft's loader once expanded";
  EXPECT_TRUE(Expand(simulated_packed, simulated.size()) == simulated);
  EXPECT_TRUE(Expand(cut_packed, cut_short.size()) == cut_short);

  const std::string product = ReadAll(ProgramFile(Program::kProduct));
  EXPECT_TRUE(Carries(product, microsoft_packed));
  EXPECT_FALSE(Carries(product, simulated_packed));
  EXPECT_FALSE(Carries(product, microsoft)) << "the image is carried packed only";

  const std::string memory_runtime = ReadAll(ProgramFile(Program::kMemoryRuntime));
  EXPECT_TRUE(Carries(memory_runtime, simulated_packed));
  EXPECT_FALSE(Carries(memory_runtime, microsoft_packed));

  const std::string memory_unusable = ReadAll(ProgramFile(Program::kMemoryUnusable));
  EXPECT_TRUE(Carries(memory_unusable, cut_packed));
  EXPECT_FALSE(Carries(memory_unusable, microsoft_packed));
  // The cut image is the runtime's first page: only its rest tells them apart.
  EXPECT_FALSE(Carries(memory_unusable, simulated_packed));
}

// A WebView2Loader.dll beside the shipped program is used only when it is
// Microsoft's: anything else is never mapped (the stand-in would leave its
// marker the moment it was), one line says it was ignored, and the image
// inside serves, here through Microsoft's loader to the simulated runtime
// installed on the machine. Microsoft's own loader from the package passes the
// check under Wine too: its chain leads to Microsoft Root Certificate
// Authority 2011, which Wine's root store carries.
TEST(LoaderBeside, TheProgramTakesOnlyMicrosoftsLoaderBesideIt) {
  const std::string ignored = "A WebView2Loader.dll beside Tarnwick.exe was ignored: it is not signed by Microsoft";
  struct Case {
    const char* name;
    Program program;
    Beside beside;
    bool taken;
  };
  const Case cases[] = {
      {"an unsigned loader", Program::kProduct, Beside::kUnsignedLoader, false},
      {"a loader re-signed by a certificate that names itself Microsoft Corporation", Program::kProduct,
       Beside::kResignedLoader, false},
      {"Microsoft's loader", Program::kProduct, Beside::kMicrosoftLoader, true},
      // What the marker shows when the stand-in is taken: the test build maps
      // it, and its entry's answer (0x1D15C, no S_OK) ends the start.
      {"an unsigned loader beside the test build that takes any", Program::kAnyLoaderBeside, Beside::kUnsignedLoader,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool stand_in_taken = c.taken && c.beside != Beside::kMicrosoftLoader;
    AppRun run({c.program, c.beside, Installed::kSimulatedRuntime});
    const std::wstring marker = run.LocalAppData() + L"\\loader-was-mapped";
    ASSERT_TRUE(run.Start({{L"TARNWICK_LOADER_MARKER", false, marker}}));
    std::vector<std::wstring> modules;
    if (!stand_in_taken) {
      HWND window = run.Process().WaitForWindow(L"webview", kAppTimeoutMs);
      ASSERT_NE(window, nullptr) << "no window appeared";
      EXPECT_TRUE(WaitForStartPage(run.TracePath())) << "the start page did not load";
      modules = LoadedModules(run.Process().ProcessId());
      ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    const ChildResult result = run.Process().Wait(kAppTimeoutMs);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, stand_in_taken ? 1u : 0u) << result.stderr_text;
    EXPECT_EQ(::GetFileAttributesW((marker + L"-0x1D15C").c_str()) != INVALID_FILE_ATTRIBUTES, stand_in_taken)
        << "whether the stand-in was mapped: its code ran";
    int ignored_lines = 0;
    for (const std::string& line : LogLines(result.stderr_text)) ignored_lines += IsLogLine(line, ignored) ? 1 : 0;
    EXPECT_EQ(ignored_lines, c.taken ? 0 : 1) << result.stderr_text;
    if (stand_in_taken) continue;
    EXPECT_EQ(std::find(modules.begin(), modules.end(), L"webview2loader.dll") != modules.end(), c.taken);
    EXPECT_TRUE(std::find(modules.begin(), modules.end(), L"tarnwick.exe") != modules.end()) << "modules were read";
    // The runtime was reached through Microsoft's loader either way: from
    // memory, or from the file beside.
    const std::vector<Json> entries = Lines(ReadTrace(run.TracePath()), "entry");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value("export", ""), "CreateWebViewEnvironmentWithOptionsInternal");
  }
}

}  // namespace
}  // namespace tarnwick::testing
