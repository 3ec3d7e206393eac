// Which refused URLs may be handed to the default browser, and the launch that
// needs fresh user input.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/links/external_link.h"

namespace {

using tarnwick::kMaxLinkBytes;
using tarnwick::LaunchGate;
using tarnwick::openableExternally;

// The URL is a std::string rather than a C string because rows need computed lengths and, in one
// case, a zero byte in the middle.
struct Row {
  const char* name;
  std::string url;
  bool openable;
};

// Builds an accepted kind of URL of exactly `length` bytes, so that only its size can decide the
// result. The head is 20 bytes: Padded(24) is the head and four letters. `length` must be at least
// 20, since the unsigned subtraction would otherwise wrap to a huge count.
std::string Padded(std::size_t length) {
  const std::string head = "https://example.com/";
  return head + std::string(length - head.size(), 'a');
}

// The cap is exclusive: a URL of kMaxLinkBytes bytes is refused, one a byte shorter passes. The
// NUL row gives its length, 22, because a plain literal would end at the zero byte and become the
// accepted 20-byte URL. Bytes beyond ASCII are refused raw but pass as percent-escapes. Most
// refused rows differ from an accepted URL in one respect, so a failure points at one rule.
const std::vector<Row> kRows = {
    {"plain https", "https://example.com/", true},
    {"path, query and fragment", "https://example.com/a/b?c=d&e=f#g", true},
    {"percent-escapes", "https://example.com/%E2%84%AA?q=%20", true},
    {"port", "https://example.com:8443/", true},
    {"international host, as the runtime hands it", "https://xn--bcher-kva.example/", true},
    {"IPv6 address", "https://[2001:db8::1]:8443/", true},
    {"a name in brackets", "https://[example.com]/", false},
    {"sub-delimiters", "https://example.com/!$&'()*+,;=", true},
    {"one under the cap", Padded(kMaxLinkBytes - 1), true},
    {"at the cap", Padded(kMaxLinkBytes), false},
    {"far over the cap", Padded(kMaxLinkBytes * 4), false},
    {"empty", "", false},
    // Other schemes: the default browser is only for web pages.
    {"http", "http://example.com/", false},
    {"mailto", "mailto:someone@example.com", false},
    {"javascript", "javascript:alert(1)", false},
    {"file", "file:///C:/Windows/System32/calc.exe", false},
    {"file share", "file://server/share/x.exe", false},
    {"custom scheme", "tarnwick-custom://x/", false},
    {"ms-settings", "ms-settings:privacy", false},
    {"data", "data:text/html,<b>x</b>", false},
    {"upper-case scheme", "HTTPS://example.com/", false},
    {"scheme without slashes", "https:example.com", false},
    {"no host", "https:///path", false},
    {"blank page", "about:blank", false},
    // A user name or password.
    {"user and password", "https://user:pw@example.com/", false},
    {"user", "https://user@example.com/", false},
    {"empty user", "https://@example.com/", false},
    {"at sign in the path is not a user", "https://example.com/@x", true},
    // Characters that could end or extend the argument on a command line.
    {"space", "https://example.com/a b", false},
    {"quote", "https://example.com/\"--flag", false},
    {"quote after the host", "https://example.com\" --flag=\"x", false},
    {"backslash", "https://example.com\\..\\x", false},
    {"caret", "https://example.com/^", false},
    {"pipe", "https://example.com/|calc", false},
    {"angle brackets", "https://example.com/<x>", false},
    {"backtick", "https://example.com/`x`", false},
    {"braces", "https://example.com/{x}", false},
    {"non-ASCII", "https://example.com/\xC3\xA9", false},
    // Control characters anywhere.
    {"line feed", "https://example.com/\nx", false},
    {"carriage return", "https://example.com/\rx", false},
    {"tab", "https://example.com/\tx", false},
    {"NUL", std::string("https://example.com/\0x", 22), false},
    {"DEL", "https://example.com/\x7Fx", false},
    // Malformed URLs the parser refuses.
    {"bad percent-escape", "https://example.com/%zz", false},
};

TEST(ExternalLink, Table) {
  for (const Row& row : kRows) {
    // An EXPECT lets the remaining rows run after a mismatch. The message is cut to 80 bytes
    // because the padded rows can be very long.
    EXPECT_EQ(openableExternally(row.url), row.openable) << row.name << ": " << row.url.substr(0, 80);
  }
}

// One run of the gate: requests admitted or not, and launches that ended.
struct GateStep {
  // Selects the call the test makes: kAdmit asks the gate and compares its answer, kLaunched only
  // reports the end of a launch.
  enum Kind { kAdmit, kLaunched } kind;
  std::uint64_t at_ms;
  std::uint64_t input_ms;  // the user's last input at that moment (admit only)
  bool admitted;           // admit only
};

GateStep Admit(std::uint64_t at_ms, std::uint64_t input_ms, bool admitted) {
  return {GateStep::kAdmit, at_ms, input_ms, admitted};
}
// The 0 and the false fill fields that the test does not read for a kLaunched step.
GateStep Ended(std::uint64_t at_ms) {
  return {GateStep::kLaunched, at_ms, 0, false};
}

// Steps run in order against one gate, so each expectation depends on the launches admitted or
// ended before it in the same row.
struct GateRow {
  const char* name;
  std::vector<GateStep> steps;
};

// The largest 64-bit tick. Adding anything to it wraps round to a small number, so the row using
// it covers time arithmetic at the top of the range.
constexpr std::uint64_t kFar = ~0ull;
// Taken from the gate so that the boundary rows follow the constant. The limit is inclusive: with
// input at 100, a request at 100 + kFresh is admitted and one at 101 + kFresh is not.
constexpr std::uint64_t kFresh = LaunchGate::kFreshInputMs;

// Together the rows require input that is fresh, not later than now and, once something was
// launched, later than that launch, plus a gap of 1000 ms. After an end at 5000, a request at 5999
// with input at 5900 is refused and one at 6000 is admitted. A refusal does not restart the gap:
// after a launch at 100, the request refused at 1100 is followed by an admitted one at the same
// tick. The first launch has no predecessor, so even tick 0 passes.
const std::vector<GateRow> kGateRows = {
    {"one click, then a script navigating every second while the page keeps its activation",
     {Admit(150, 100, true), Admit(1150, 100, false), Admit(2150, 100, false), Admit(3150, 100, false)}},
    {"one click, then a script navigating every 300 ms",
     {Admit(150, 100, true), Admit(450, 100, false), Admit(750, 100, false), Admit(1050, 100, false),
      Admit(1350, 100, false)}},
    {"a second click a second later", {Admit(150, 100, true), Admit(1250, 1200, true)}},
    {"one click raising a new window and a navigation", {Admit(120, 100, true), Admit(130, 100, false)}},
    {"a double click", {Admit(120, 100, true), Admit(320, 300, false)}},
    {"input just fresh", {Admit(100 + kFresh, 100, true)}},
    {"input a millisecond too old", {Admit(101 + kFresh, 100, false)}},
    {"a late request after one click, nothing launched before", {Admit(150 + kFresh, 100, false)}},
    {"no input since long before", {Admit(600000, 0, false)}},
    {"input at the tick of the last launch is not after it",
     {Admit(100, 100, true), Admit(1100, 100, false), Admit(1100, 1100, true)}},
    {"the first launch ever, at tick 0", {Admit(0, 0, true), Admit(0, 0, false)}},
    {"a clock that went backwards", {Admit(2000, 1990, true), Admit(500, 495, false), Admit(3000, 2990, true)}},
    {"input stamped later than now", {Admit(1000, 1001, false)}},
    {"far later", {Admit(150, 100, true), Admit(kFar, kFar - 10, true)}},
    {"the gesture counts from the end of a slow launch",
     {Admit(100, 90, true), Ended(5000), Admit(5100, 5050, false), Admit(6000, 5900, true)}},
    {"an earlier end changes nothing",
     {Admit(100, 90, true), Ended(5000), Ended(4000), Admit(5999, 5900, false), Admit(6000, 5900, true)}},
    {"input during a slow launch, still fresh, came before its end",
     {Admit(100, 90, true), Ended(5000), Admit(6000, 4990, false)}},
};

TEST(ExternalLink, LaunchNeedsFreshInput) {
  for (const GateRow& row : kGateRows) {
    // A new gate for each row, so that no launch from one row holds back the next.
    LaunchGate gate;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      const GateStep& step = row.steps[i];
      if (step.kind == GateStep::kLaunched) {
        // Moves the point that later input must follow from the admission to the end of the
        // launch. An end earlier than one already reported must not move it back.
        gate.launched(step.at_ms);
        continue;
      }
      // An admitted request changes the gate by itself: rows without an Ended step still expect
      // the same click to be refused the second time.
      EXPECT_EQ(gate.admit(step.at_ms, step.input_ms), step.admitted)
          << row.name << ", step " << i << ": at " << step.at_ms << " with input at " << step.input_ms;
    }
  }
}

// What of the raw input's mouse reports is a press: a button going down.
TEST(ExternalLink, ButtonPresses) {
  // The down bits are 0x1, 0x4, 0x10, 0x40 and 0x100, and one of them is enough whatever else the
  // report carries. So 0x1 | 0x2 is a press, while 0x2 | 0x400 holds no down bit and is not.
  const struct {
    const char* name;
    std::uint16_t button_flags;
    bool press;
  } rows[] = {
      {"a move", 0x0, false},
      {"left down", 0x1, true},
      {"left up", 0x2, false},
      {"right down", 0x4, true},
      {"right up", 0x8, false},
      {"middle down", 0x10, true},
      {"middle up", 0x20, false},
      {"fourth button down", 0x40, true},
      {"fourth button up", 0x80, false},
      {"fifth button down", 0x100, true},
      {"fifth button up", 0x200, false},
      {"the wheel", 0x400, false},
      {"the horizontal wheel", 0x800, false},
      {"down and up in one report", 0x1 | 0x2, true},
      {"a release and the wheel", 0x2 | 0x400, false},
  };
  for (const auto& row : rows) EXPECT_EQ(tarnwick::PressWatch::buttonPressed(row.button_flags), row.press) << row.name;
}

// What of the raw input's keyboard reports is a press: a key going down that
// was up; a held key's repeats are not.
TEST(ExternalLink, KeyPresses) {
  // Flag bits of a raw keyboard report: kUp marks a release, kE0 and kE1 the prefix sent before
  // the scan code.
  constexpr std::uint16_t kUp = 0x1, kE0 = 0x2, kE1 = 0x4;
  struct Step {
    std::uint16_t make_code, flags, virtual_key;
    bool press;
  };
  // A key's identity is its scan code together with its prefix, so releasing 0x1D with kE0 leaves
  // plain 0x1D held and its next down report is still a repeat. With scan code 0 the virtual key
  // takes over: 0x86 going down is new although 0x87 is held.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } rows[] = {
      {"a key pressed and released, twice",
       {{0x1E, 0, 0x41, true}, {0x1E, kUp, 0x41, false}, {0x1E, 0, 0x41, true}, {0x1E, kUp, 0x41, false}}},
      {"a key held down repeats its down report",
       {{0x1E, 0, 0x41, true},
        {0x1E, 0, 0x41, false},
        {0x1E, 0, 0x41, false},
        {0x1E, kUp, 0x41, false},
        {0x1E, 0, 0x41, true}}},
      {"another key while one is held",
       {{0x1E, 0, 0x41, true},
        {0x1F, 0, 0x53, true},
        {0x1E, 0, 0x41, false},
        {0x1F, kUp, 0x53, false},
        {0x1F, 0, 0x53, true}}},
      {"the same scan code with a prefix is another key",
       {{0x1D, 0, 0x11, true},
        {0x1D, kE0, 0x11, true},
        {0x1D, kE1, 0x13, true},
        {0x1D, kE0, 0x11, false},
        {0x1D, kE0 | kUp, 0x11, false},
        {0x1D, 0, 0x11, false},
        {0x1D, kE0, 0x11, true}}},
      {"a report without a scan code is known by its virtual key",
       {{0, 0, 0x87, true}, {0, 0, 0x87, false}, {0, 0, 0x86, true}, {0, kUp, 0x87, false}, {0, 0, 0x87, true}}},
      {"a release never seen down", {{0x30, kUp, 0x42, false}, {0x30, 0, 0x42, true}}},
  };
  for (const auto& row : rows) {
    // Held keys are remembered between calls, so each row needs its own watch.
    tarnwick::PressWatch watch;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      const Step& step = row.steps[i];
      // Releases must be fed in too, though they expect false: they are what lets the next down
      // report count as a press.
      EXPECT_EQ(watch.key(step.make_code, step.flags, step.virtual_key), step.press) << row.name << ", step " << i;
    }
  }
}

TEST(ExternalLink, InputTickFromItsLowHalf) {
  struct Row {
    const char* name;
    std::uint64_t now_ms;
    std::uint32_t input_tick32;
    std::optional<std::uint64_t> input_ms;
  };
  // The 32-bit tick starts again from 0 every 2^32 ms. The age of an input is the low half of now
  // minus its tick, modulo 2^32: with now at kWrap + 100 and the tick 50 short of the wrap, the
  // age is 150 and the input was at kWrap - 50. For now 100 and tick 200 the age would exceed now
  // itself, hence no value.
  constexpr std::uint64_t kWrap = 1ull << 32;
  const Row rows[] = {
      {"before the first wrap", 5000, 4000, 4000},
      {"at the same tick", 5000, 5000, 5000},
      {"the low half wrapped since the input", kWrap + 100, 0xFFFFFFCEu, kWrap - 50},
      {"several wraps in", 3 * kWrap + 5, 3, 3 * kWrap + 3},
      {"the low half wrapped long ago", 3 * kWrap + 5, 0xFFFFFFFFu, 3 * kWrap - 1},
      {"before the clock began", 100, 200, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(tarnwick::inputTick(row.now_ms, row.input_tick32), row.input_ms) << row.name;
}

}  // namespace
