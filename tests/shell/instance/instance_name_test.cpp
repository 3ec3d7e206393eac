// The name that marks a profile folder as in use in the session.

#include "shell/instance/instance_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(InstanceName, OneNamePerFolderWithinItsNamespace) {
  const std::string base = "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2";
  const std::string name = instanceObjectName(base);
  ASSERT_TRUE(name.starts_with("Tarnwick-Instance-"));
  // A backslash in a kernel object's name ends its namespace, and callers put their own namespace
  // before this name, so it must not hold another.
  EXPECT_EQ(name.find('\\'), std::string::npos) << "no namespace of its own: " << name;
  EXPECT_EQ(name.size(), std::string("Tarnwick-Instance-").size() + 16);
  EXPECT_EQ(name, instanceObjectName(base)) << "the same folder, the same name";

  // Each path's name is compared with that of base; a change of letter case alone must keep it,
  // while a shorter or longer path must not.
  const struct {
    const char* name;
    std::string path;
    bool same;
  } cases[] = {
      {"another case", "c:\\users\\ANA\\appdata\\local\\dorvenmoor\\tarnwick\\webview2", true},
      {"another user", "C:\\Users\\bo\\AppData\\Local\\Dorvenmoor\\Tarnwick\\WebView2", false},
      {"a parent folder", "C:\\Users\\ana\\AppData\\Local\\Dorvenmoor\\Tarnwick", false},
      {"one letter more", base + "x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(instanceObjectName(c.path) == name, c.same);
  }
  // Lower-casing goes beyond ASCII: É and é are one folder to Windows.
  EXPECT_EQ(instanceObjectName("C:\\Users\\\xC3\x89lodie\\WebView2"),
            instanceObjectName("C:\\Users\\\xC3\xA9LODIE\\WebView2"));
}

TEST(InstanceName, LongAndMalformedPathsStillGiveAShortName) {
  // 40003 characters, beyond the 32767 or so that Windows accepts in a path: the name must keep
  // its fixed length even so.
  const std::string long_path = "C:\\" + std::string(40000, 'a');
  // The bytes FF and FE never occur in UTF-8, so this path has no valid decoding.
  const std::string malformed = "C:\\Users\\\xff\xfe\\WebView2";
  for (const std::string& path : {long_path, malformed, std::string()}) {
    const std::string name = instanceObjectName(path);
    EXPECT_EQ(name.size(), std::string("Tarnwick-Instance-").size() + 16);
    EXPECT_EQ(name.find('\\'), std::string::npos);
  }
  // The two paths differ in one invalid byte, FE against FD. Replacing every invalid byte with the
  // same character before naming would give both folders one name.
  EXPECT_NE(instanceObjectName(malformed), instanceObjectName("C:\\Users\\\xff\xfd\\WebView2"));
}

}  // namespace
}  // namespace tarnwick
