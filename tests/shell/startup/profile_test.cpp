#include "shell/startup/profile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace tarnwick {
namespace {

using testing::Narrow;
using testing::TempFolder;

bool IsFolder(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void MakeFile(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  ::CloseHandle(file);
}

TEST(ProfileFolder, CreatesParentsAndAcceptsAnExistingFolder) {
  TempFolder temp;
  const std::string base = Narrow(temp.Path());
  const std::string profile = base + "\\Dorvenmoor\\Tarnwick\\WebView2";
  EXPECT_FALSE(createProfileDir(profile)) << "first creation";
  EXPECT_TRUE(IsFolder(profile));
  EXPECT_FALSE(createProfileDir(profile)) << "an existing folder is success";
}

TEST(ProfileFolder, AFileInTheWayAtAnyLevelIsAnErrorNamingThePath) {
  for (const char* blocked : {"\\Dorvenmoor", "\\Dorvenmoor\\Tarnwick", "\\Dorvenmoor\\Tarnwick\\WebView2"}) {
    TempFolder temp;
    const std::string base = Narrow(temp.Path());
    const std::string file = base + blocked;
    // Parents of the file as folders, the file itself last.
    for (std::size_t i = base.size() + 1; i < file.size(); ++i) {
      if (file[i] == '\\') ::CreateDirectoryA(file.substr(0, i).c_str(), nullptr);
    }
    MakeFile(file);
    webview2::Error error = createProfileDir(base + "\\Dorvenmoor\\Tarnwick\\WebView2");
    ASSERT_TRUE(error) << blocked;
    EXPECT_EQ(error.message(), "mkdir " + file + ": not a directory");
  }
}

TEST(ProfileFolder, LocationComesFromLocalAppData) {
  char saved[MAX_PATH * 4] = {};
  DWORD had = ::GetEnvironmentVariableA("LocalAppData", saved, sizeof saved);
  const struct {
    const char* value;  // nullptr: unset
    const char* path;
    const char* error;
  } cases[] = {
      {"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2", ""},
      {"C:\\Users\\ana\\AppData\\Local\\", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2", ""},
      {"", "", "%LocalAppData% is not defined"},
      {nullptr, "", "%LocalAppData% is not defined"},
  };
  for (const auto& c : cases) {
    ::SetEnvironmentVariableA("LocalAppData", c.value);
    auto [path, error] = desktopProfileDir();
    EXPECT_EQ(path, c.path) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(error.message(), c.error) << (c.value ? c.value : "(unset)");
  }
  ::SetEnvironmentVariableA("LocalAppData", had ? saved : nullptr);
}

}  // namespace
}  // namespace tarnwick
