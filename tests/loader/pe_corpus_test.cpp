// The reader over real x64 DLLs that no one here wrote: Wine's own PE DLLs and
// mingw-w64's runtime DLLs, as Debian installs them. Windows loads all of
// them, so the reader may refuse one only for a reason on the short list
// below, a layout the in-memory loader cannot map safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "webview2/webviewloader/pe_image.h"

namespace webview2::webviewloader::pe {
namespace {

namespace fs = std::filesystem;

struct Corpus {
  const char* name;
  const char* folder;
  const char* package;   // what puts the DLLs there
  bool version_folders;  // the DLLs sit one level down, in a folder per compiler version
};

const Corpus kCorpora[] = {
    {"Wine", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "libwine (wine64)", false},
    {"MingwRuntime", "/usr/x86_64-w64-mingw32/lib", "mingw-w64-x86-64-dev", false},
    {"GccRuntime", "/usr/lib/gcc/x86_64-w64-mingw32", "gcc-mingw-w64-x86-64", true},
};

// Refusals that are right for a DLL Windows would load: layouts the in-memory
// loader will not map. None is expected today; an entry names its reason.
const std::vector<std::string> kAcceptedRefusals = {};

std::vector<fs::path> DllsIn(const Corpus& corpus) {
  std::vector<fs::path> folders;
  if (corpus.version_folders) {
    for (const fs::directory_entry& e : fs::directory_iterator(corpus.folder)) {
      if (e.is_directory()) folders.push_back(e.path());
    }
  } else {
    folders.push_back(corpus.folder);
  }
  std::vector<fs::path> dlls;
  for (const fs::path& folder : folders) {
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      std::string extension = e.path().extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (e.is_regular_file() && extension == ".dll") dlls.push_back(e.path());
    }
  }
  std::sort(dlls.begin(), dlls.end());
  return dlls;
}

class PeCorpus : public ::testing::TestWithParam<Corpus> {};

TEST_P(PeCorpus, ReadsEveryDllWindowsLoads) {
  const Corpus& corpus = GetParam();
  if (!fs::is_directory(corpus.folder)) {
    GTEST_SKIP() << corpus.folder << " is absent (installed by the Debian package " << corpus.package << ")";
  }
  const std::vector<fs::path> dlls = DllsIn(corpus);
  ASSERT_FALSE(dlls.empty()) << "no DLLs under " << corpus.folder;
  std::size_t read = 0;
  for (const fs::path& path : dlls) {
    std::vector<std::uint8_t> file(fs::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    ASSERT_TRUE(in) << "cannot read " << path.string();
    auto [image, err] = Parse(file);
    if (!err) {
      ++read;
      continue;
    }
    const bool accepted = std::any_of(kAcceptedRefusals.begin(), kAcceptedRefusals.end(),
                                      [&](const std::string& r) { return err.message().find(r) != std::string::npos; });
    EXPECT_TRUE(accepted) << path.string() << ": " << err.message();
  }
  EXPECT_GT(read, 0u);
}

INSTANTIATE_TEST_SUITE_P(Debian, PeCorpus, ::testing::ValuesIn(kCorpora),
                         [](const ::testing::TestParamInfo<Corpus>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webview2::webviewloader::pe
