/*
 * Checks where the program's WebView2 profile folder lies and how it is created. desktopProfileDir
 * is asked for the path while a LocalAppDataFolder object sets what Windows answers, and
 * createProfileDir runs on temporary folders, some of them blocked by a file. The last test starts
 * the whole program, closes its window and looks at what it left on disk. An error that tests as
 * false means success.
 */
#include "shell/startup/profile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"

namespace tarnwick {
namespace {

using testing::LocalAppDataFolder;
using testing::Narrow;
using testing::TempFolder;

// The names in `folder`, but for "." and "..".
std::vector<std::wstring> Entries(const std::wstring& folder) {
  // Stays empty both for a folder without entries and for one that cannot be searched, so an empty
  // answer alone does not prove that the folder exists.
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  // The failure value has all bits set, the directory bit too, so it must be ruled out before that
  // bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// CREATE_NEW fails when the name is already taken, so the file is this call's own. A failed
// assertion leaves only this function; the calling test runs on.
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
      // The scan starts behind the base and its separator, so only the levels between are made:
      // for \Dorvenmoor\Tarnwick it creates base\Dorvenmoor, for \Dorvenmoor alone nothing.
      if (file[i] == '\\') ::CreateDirectoryA(file.substr(0, i).c_str(), nullptr);
    }
    MakeFile(file);
    webview2::Error error = createProfileDir(base + "\\Dorvenmoor\\Tarnwick\\WebView2");
    ASSERT_TRUE(error) << blocked;
    // The message names the level that blocks, not the folder asked for: a file at \Dorvenmoor is
    // reported as such, though the call wanted the WebView2 folder below it.
    EXPECT_EQ(error.message(), "mkdir " + file + ": not a directory");
  }
}

// Windows' folder, the way a user's folder redirection sets it; the
// environment's variable of that name, whatever it holds, counts for nothing.
TEST(ProfileFolder, LocationComesFromWindowsNotTheEnvironment) {
  // The first two rows differ only in a trailing backslash and must give the same path.
  // C:shared-folder depends on the drive's current folder and \shared-folder on the current drive,
  // so both are refused like a plain relative name.
  const struct {
    const wchar_t* known;
    const char* path;
    const char* error;
  } cases[] = {
      {L"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2", ""},
      {L"C:\\Users\\ana\\AppData\\Local\\", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2", ""},
      {L"\\\\server\\share\\ana", "\\\\server\\share\\ana\\Dorvenmoor\\Tarnwick\\WebView2", ""},
      {L"shared-folder", "", "the %LocalAppData% Windows gives is not a full path: shared-folder"},
      {L"C:shared-folder", "", "the %LocalAppData% Windows gives is not a full path: C:shared-folder"},
      {L"\\shared-folder", "", "the %LocalAppData% Windows gives is not a full path: \\shared-folder"},
  };
  char saved[MAX_PATH * 4] = {};
  const DWORD had = ::GetEnvironmentVariableA("LocalAppData", saved, sizeof saved);
  LocalAppDataFolder known(L"C:\\");
  // The null entry removes the variable, so the rows also run with it unset.
  for (const char* environment : {"shared-folder", "", static_cast<const char*>(nullptr)}) {
    ::SetEnvironmentVariableA("LocalAppData", environment);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(environment ? environment : "(unset)") + " / " + Narrow(c.known));
      known.Set(c.known);
      auto [path, error] = desktopProfileDir();
      EXPECT_EQ(path, c.path);
      EXPECT_EQ(error.message(), c.error);
    }
  }
  ::SetEnvironmentVariableA("LocalAppData", had ? saved : nullptr);
}

// Started in a folder of the user's with a relative LOCALAPPDATA, as any
// program of the session may start it: the profile, the log and the window's
// record go where Windows says, and the working folder stays as it was.
TEST(ProfileFolder, ARelativeLocalAppDataCreatesNothingInTheWorkingFolder) {
  TempFolder app_data;
  TempFolder working;
  const LocalAppDataFolder known(app_data.Path());
  const std::wstring trace = app_data.Path() + L"\\trace.jsonl";
  testing::ChildProcess app;
  ASSERT_TRUE(app.Start(testing::ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH, L"",
                        {{L"LOCALAPPDATA", false, L"shared-folder"}, {L"TARNWICK_SIM_TRACE", false, trace}},
                        working.Path()));
  HWND window = app.WaitForWindow(L"webview", testing::kAppTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(testing::WaitForStartPage(trace));
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const testing::ChildResult result = app.Wait(testing::kAppTimeoutMs);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;

  // Looked at only after the program has ended, so that whatever it writes while closing counts
  // too.
  EXPECT_EQ(Entries(working.Path()), std::vector<std::wstring>{}) << "nothing in the working folder";
  const std::string product = Narrow(app_data.Path()) + "\\Dorvenmoor\\Tarnwick";
  EXPECT_TRUE(IsFolder(product + "\\WebView2"));
  EXPECT_TRUE(IsFolder(product + "\\logs"));
  EXPECT_NE(::GetFileAttributesA((product + "\\window-placement").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tarnwick
