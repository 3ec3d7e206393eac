/*
 * Runs configureWindowFrameWith against a scripted attribute setter and checks which attributes it
 * asks for, in what order, and what reaches stderr. The setter shares two globals with the test:
 * the list of attributes that must fail and the record of calls. Each table row therefore loads
 * the first and empties the second before the call.
 */
#include "shell/window/window_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_line.h"

namespace tarnwick {
namespace {

struct Call {
  DWORD attribute;
  std::uint32_t value;
  bool operator==(const Call&) const = default;
};

// The setter's script: which attributes fail, and what was asked of it.
std::vector<DWORD> failing;
std::vector<Call> calls;

HRESULT ScriptedSetter(HWND, DWORD attribute, std::uint32_t value) noexcept {
  calls.push_back({attribute, value});
  for (DWORD f : failing) {
    if (f == attribute) return E_INVALIDARG;
  }
  return S_OK;
}

// The colours as a designer writes them, "#RRGGBB"; Windows wants 0x00BBGGRR.
std::uint32_t colorref(const char* web) {
  // Skips the # and swaps red and blue while green keeps its place: #4A2A16 becomes 0x162A4A.
  const unsigned long rgb = std::stoul(std::string(web + 1), nullptr, 16);
  return static_cast<std::uint32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

TEST(WindowFrame, AttributesFallbacksAndWarning) {
  const Call dark{20, 1}, dark_before_20h1{19, 1}, caption{35, colorref("#090806")}, text{36, colorref("#F6F3F0")},
      border{34, colorref("#4A2A16")};
  // Attribute 19 is expected only after 20 has failed, and a failed colour does not stop the ones
  // after it. Even with 35, 36 and 34 all failing, a single warning line is expected.
  const struct {
    const char* name;
    std::vector<DWORD> failing;
    std::vector<Call> calls;
    bool warns;
  } cases[] = {
      {"Windows 11", {}, {dark, caption, text, border}, false},
      {"Windows 10 20H1", {35, 36, 34}, {dark, caption, text, border}, true},
      {"Windows 10 before 20H1", {20, 35, 36, 34}, {dark, dark_before_20h1, caption, text, border}, true},
      {"nothing works", {20, 19, 35, 36, 34}, {dark, dark_before_20h1, caption, text, border}, true},
  };
  for (const auto& c : cases) {
    failing = c.failing;
    calls.clear();
    ::testing::internal::CaptureStderr();
    configureWindowFrameWith(nullptr, &ScriptedSetter);
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, c.calls) << c.name;
    if (c.warns) {
      EXPECT_TRUE(testing::IsSingleLogLine(output, "native caption color is unavailable on this Windows version"))
          << c.name << ": " << output;
    } else {
      EXPECT_EQ(output, "") << c.name;
    }
  }
}

}  // namespace
}  // namespace tarnwick
