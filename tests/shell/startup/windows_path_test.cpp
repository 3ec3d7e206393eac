/*
 * Checks the path functions that work on text alone: joining and cleaning, and the test for a full
 * path. The expected values are fixed strings, and none of the folders named needs to exist.
 */
#include "shell/startup/windows_path.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(WindowsPath, JoinAndClean) {
  const struct {
    std::string base;
    std::string joined;
  } cases[] = {
      {"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2"},
      {"C:\\Users\\ana\\AppData\\Local\\", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2"},
      {"C:\\Users\\\\ana\\.\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2"},
      {"C:/Users/ana/x/../Local", "C:\\Users\\ana\\Local\\Dorvenmoor\\Tarnwick\\WebView2"},
      {"C:\\..\\..\\Local", "C:\\Local\\Dorvenmoor\\Tarnwick\\WebView2"},
      {"\\\\server\\share\\profiles", "\\\\server\\share\\profiles\\Dorvenmoor\\Tarnwick\\WebView2"},
      {"relative\\..\\..\\up", "..\\up\\Dorvenmoor\\Tarnwick\\WebView2"},
      {"D:", "D:Dorvenmoor\\Tarnwick\\WebView2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinWindowsPath({c.base, "Dorvenmoor", "Tarnwick", "WebView2"}), c.joined) << c.base;
  }
}

TEST(WindowsPath, CleanEdgeCases) {
  EXPECT_EQ(CleanWindowsPath(""), ".");
  EXPECT_EQ(CleanWindowsPath("."), ".");
  EXPECT_EQ(CleanWindowsPath("C:"), "C:.");
  EXPECT_EQ(CleanWindowsPath("C:\\"), "C:\\");
  EXPECT_EQ(CleanWindowsPath("\\\\"), "\\");
  EXPECT_EQ(CleanWindowsPath("a\\.."), ".");
  EXPECT_EQ(JoinWindowsPath({"", "", ""}), "");
}

// Only a path that names one place whatever the working folder and drive may
// hold the program's files.
TEST(WindowsPath, FullPaths) {
  // A drive needs its separator and a network path needs both server and share, so C: and \\server
  // are not full.
  const struct {
    const char* path;
    bool full;
  } cases[] = {
      {"C:\\", true},
      {"C:\\Users\\ana", true},
      {"c:/Users/ana", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\ana", true},
      {"", false},
      {"shared-folder", false},
      {"shared-folder\\x", false},
      {"C:", false},
      {"C:shared-folder", false},
      {"\\shared-folder", false},
      {"/shared-folder", false},
      {"\\\\server", false},
      {"..\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFullWindowsPath(c.path), c.full) << c.path;
}

}  // namespace
}  // namespace tarnwick
