// The updater's portable rules: where it may fetch from, which page a restart
// returns to, whose installer it runs, when it looks, and what an earlier
// install left behind.
#include <gtest/gtest.h>

#include <string>

#include "shell/policy/policy.h"
#include "shell/updates/app_page.h"
#include "shell/updates/install_outcome.h"
#include "shell/updates/signer_pin.h"
#include "shell/updates/update_schedule.h"
#include "tarnwick/build_settings.h"

namespace tarnwick {
namespace {

// Tests updater rules that depend only on their arguments, so no network, installer or clock takes
// part. Addresses are judged by appPage, split for WinHTTP by httpsAddressOf and turned into the
// link a restart opens by relaunchLinkFor. A signer is matched to a pin, and a random number
// becomes the delay before the next check. For an earlier install, the code is read from the
// installer's log and given a meaning, and the record of a pending install is written and read
// back.
std::string app(std::string_view rest) {
  return std::string("https://") + settings::kAppHost + std::string(rest);
}

TEST(UpdateAddresses, OnlyHttpsOnTheAppHostAtTheDefaultPort) {
  struct Case {
    const char* name;
    std::string url;
    bool app_page;
  };
  // Near misses of the app's own addresses. The suffix case ends with the right host name, so a
  // comparison of endings would let it through: the host has to match whole.
  const Case cases[] = {
      {"the installer", app("/download/1.4.0/Tarnwick.msi"), true},
      {"port 443 written out", std::string("https://") + settings::kAppHost + ":443/x", true},
      {"http", std::string("http://") + settings::kAppHost + "/x", false},
      {"another port", std::string("https://") + settings::kAppHost + ":8443/x", false},
      {"user info", std::string("https://user@") + settings::kAppHost + "/x", false},
      {"empty user info", std::string("https://@") + settings::kAppHost + "/x", false},
      {"another host", "https://download.example/x", false},
      {"the app host as a suffix", std::string("https://evil") + settings::kAppHost + "/x", false},
      {"the sign-in host", std::string("https://") + settings::kSignInHost + "/x", false},
      {"no authority", std::string("https:") + settings::kAppHost + "/x", false},
      {"a control character", app("/a\tb"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(appPage(c.url), c.app_page) << c.name << ": " << c.url;

  std::string upper = std::string("https://") + settings::kAppHost + "/x";
  for (std::size_t i = 8; i < 8 + std::string_view(settings::kAppHost).size(); ++i) {
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
  }
  EXPECT_TRUE(appPage(upper)) << upper;
}

TEST(UpdateAddresses, WhatWinHttpIsHanded) {
  const auto address = httpsAddressOf("https://Updates.Example/desktop/windows/update.json?x=1#frag");
  ASSERT_TRUE(address);
  // The host comes back in lower case. The query stays in the path, but the fragment is dropped,
  // as it is not part of an HTTP request.
  EXPECT_EQ(address->host, "updates.example");
  EXPECT_EQ(address->path, "/desktop/windows/update.json?x=1");
  const auto bare = httpsAddressOf("https://updates.example");
  ASSERT_TRUE(bare);
  // An HTTP request needs a path, so an address without one asks for the root.
  EXPECT_EQ(bare->path, "/");
  EXPECT_FALSE(httpsAddressOf("https://updates.example:444/x"));
  EXPECT_FALSE(httpsAddressOf("ftp://updates.example/x"));
}

TEST(UpdateAddresses, TheRestartReturnsToTheAppPageItWasGiven) {
  EXPECT_EQ(relaunchLinkFor(app("/inbox/42?tab=all#top")), "tarnwick://open/inbox/42?tab=all#top");
  EXPECT_EQ(relaunchLinkFor(app("/")), "tarnwick://open/");
  // Anything else comes back at the start page.
  EXPECT_EQ(relaunchLinkFor("https://elsewhere.example/inbox"), "tarnwick://open/");
  EXPECT_EQ(relaunchLinkFor("javascript:alert(1)"), "tarnwick://open/");
  // The right host is not enough: a space or a climbing path also leads to the start page.
  EXPECT_EQ(relaunchLinkFor(app("/a b")), "tarnwick://open/");
  EXPECT_EQ(relaunchLinkFor(app("/../../x")), "tarnwick://open/");
}

TEST(SignerPin, SubjectExactlyOrThumbprintInAnyCase) {
  const std::string subject = "CN=Dorvenmoor Ltd, O=Dorvenmoor Ltd, C=GB";
  const std::string thumb = "a1b2c3d4e5f60718293a4b5c6d7e8f9012345678";
  struct Case {
    const char* name;
    std::string pin;
    bool matches;
  };
  // A subject must match whole, so its common name alone fails. In a thumbprint, capitals, spaces
  // and colons do not count: A1 B2, a1:b2 and a1b2 are equal. All 40 digits are needed, so 39
  // matching ones are refused.
  const Case cases[] = {
      {"no pin: any trusted signer", "", true},
      {"the subject", subject, true},
      {"the subject's common name alone", "Dorvenmoor Ltd", false},
      {"another subject", "CN=Someone Else, O=Someone Else, C=GB", false},
      {"the thumbprint", thumb, true},
      {"the thumbprint in capitals with spaces", "A1 B2 C3 D4 E5 F6 07 18 29 3A 4B 5C 6D 7E 8F 90 12 34 56 78", true},
      {"the thumbprint with colons", "a1:b2:c3:d4:e5:f6:07:18:29:3a:4b:5c:6d:7e:8f:90:12:34:56:78", true},
      {"another thumbprint", "01b2c3d4e5f60718293a4b5c6d7e8f9012345678", false},
      {"a thumbprint one digit short", thumb.substr(1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(signerMatches(c.pin, subject, thumb), c.matches) << c.name;
  // A signer whose thumbprint could not be read matches no thumbprint pin.
  EXPECT_FALSE(signerMatches(thumb, subject, ""));
  // Nor does a good thumbprint make up for an unreadable subject when the pin is a subject.
  EXPECT_FALSE(signerMatches(subject, "", thumb));
}

TEST(UpdateSchedule, EverySixHoursWithinHalfAnHour) {
  constexpr std::uint32_t kSix = 6u * 60 * 60 * 1000;
  constexpr std::uint32_t kHalf = 30u * 60 * 1000;
  // The delay must lie between 19,800,000 and 23,400,000 ms. That span has 3,600,001 whole values,
  // so 3,600,000 and 3,600,001 test either side of where a remainder would wrap, and the two
  // largest numbers would show an overflow.
  for (const std::uint32_t random : {0u, 1u, 2u * kHalf, 2u * kHalf + 1, 0x7fffffffu, 0xffffffffu}) {
    const std::uint32_t delay = nextUpdateCheckMs(random);
    EXPECT_GE(delay, kSix - kHalf) << random;
    EXPECT_LE(delay, kSix + kHalf) << random;
  }
  // A constant delay would pass the range checks above; this shows that the random number has an
  // effect.
  EXPECT_NE(nextUpdateCheckMs(0), nextUpdateCheckMs(12345));
  EXPECT_EQ(kFirstUpdateCheckMs, 60u * 1000);
}

TEST(InstallOutcome, TheCodeAVerboseLogEndsWith) {
  // The 1618 comes earlier in the log and must lose to the 1603 at the end.
  const std::string ansi =
      "=== Verbose logging started ===\r\nMSI (s) (A8:B0): MainEngineThread is returning 1618\r\n"
      "MSI (c) (10:14): Windows Installer installed the product. Installation success or error status: 1603.\r\n"
      "MSI (c) (10:14): MainEngineThread is returning 1603\r\n=== Verbose logging stopped ===\r\n";
  EXPECT_EQ(installerCodeFromLog(ansi), 1603u);
  // The same log as UTF-16, little-endian: the byte order mark FF FE, then each ASCII character
  // followed by a zero byte.
  std::string wide = "\xff\xfe";
  for (const char c : ansi) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  EXPECT_EQ(installerCodeFromLog(wide), 1603u);
  EXPECT_EQ(installerCodeFromLog("Installation success or error status: 0."), 0u);
  // No code has to stay distinct from code 0, which installSucceeded takes for success.
  EXPECT_FALSE(installerCodeFromLog("=== Verbose logging started ===\r\n"));
  EXPECT_FALSE(installerCodeFromLog("MainEngineThread is returning "));
  EXPECT_FALSE(installerCodeFromLog(""));
}

TEST(InstallOutcome, CodesAndTheirMeaning) {
  EXPECT_TRUE(installSucceeded(0));
  // 3010 is Windows Installer's code for an install that succeeded but still needs a restart.
  EXPECT_TRUE(installSucceeded(3010));
  EXPECT_FALSE(installSucceeded(1603));
  EXPECT_TRUE(installMeansLater(1618));
  EXPECT_FALSE(installMeansLater(1603));
  EXPECT_EQ(describeInstallerCode(1618), "another installation is already in progress: it is tried later");
  EXPECT_EQ(describeInstallerCode(1603), "a fatal error occurred during installation");
  EXPECT_EQ(describeInstallerCode(4242), "the installer failed");
}

TEST(InstallOutcome, TheRecordIsReadStrictly) {
  const PendingInstall pending{Version{1, 4, 0}, 4242, 2};
  const std::string text = formatPendingInstall(pending);
  // The final newline is part of the format: the same text without it is refused below, so a
  // record cut short there is not taken for a whole one.
  EXPECT_EQ(text, "1.4.0 4242 2\n");
  const auto back = parsePendingInstall(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, pending.version);
  EXPECT_EQ(back->process_id, 4242u);
  EXPECT_EQ(back->tries, 2u);
  EXPECT_TRUE(parsePendingInstall("1.4.0 0 1\n"));
  // Tries may be 1 or 2, so 0 and 3 fail. Fields have one spelling, with single spaces and no
  // leading zero, and 99999999999 is more than 32 bits hold.
  for (const char* bad : {"", "1.4.0 4242 2", "1.4.0 4242 0\n", "1.4.0 4242 3\n", "1.4 4242 1\n", "1.4.0  4242 1\n",
                          "1.4.0 04242 1\n", "1.4.0 -1 1\n", "1.4.0 4242 1 x\n", "1.4.0 99999999999 1\n"}) {
    EXPECT_FALSE(parsePendingInstall(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarnwick
