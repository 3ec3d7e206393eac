// Writes the fuzzer's seed images into a folder: built images that cover
// every table the reader walks. Seeds are made at build time so that nothing
// binary is kept in the repository.
#include <cstdio>
#include <fstream>
#include <string>

#include "loader/pe_builder.h"

using namespace tarnwick_test;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pe_seed_writer <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  PeRecipe full;
  full.code = {0x48, 0x31, 0xC0, 0xC3, 0xC3};
  full.entry_rva = 0x1004;
  full.imports = {{"KERNEL32.dll", {"GetTickCount"}, {}}, {"helper.dll", {"ByName"}, {7}}};
  full.exports = {{"One", 0x1000, ""}, {"Two", 0x1003, ""}, {"Fwd", 0, "KERNEL32.GetTickCount"}};
  full.data_words = {0x180001000ull, 7};
  full.relocated_words = {0};
  full.tls_callback_rvas = {0x1004};

  PeRecipe minimal;
  PeRecipe exports_only;
  exports_only.exports = {{"Entry", 0x1000, ""}};
  PeRecipe imports_only;
  imports_only.imports = {{"a.dll", {"X", "Y"}, {1, 2}}};

  int n = 0;
  for (const PeRecipe* recipe : {&full, &minimal, &exports_only, &imports_only}) {
    std::ofstream out(folder + "/built-" + std::to_string(n++) + ".dll", std::ios::binary);
    auto bytes = PeBuilder::Build(*recipe);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "pe_seed_writer: cannot write into %s\n", folder.c_str());
      return 1;
    }
  }
  return 0;
}
