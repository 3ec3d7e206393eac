// ComProc's calls: words in order, the result word; for plain procedures the
// thread's last-error value cleared before the call and read after it, for
// COM methods the HRESULT alone.

#include "webview2/edge/comproc.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "webview2/edge/values.h"
#include "webview2/log.h"
#include "webview2/w32/w32.h"

namespace {

using webview2::edge::ComProc;
using webview2::edge::NewComProc;
using W = std::uintptr_t;

// Order-sensitive digests of their arguments.
W NoWords() noexcept { return 0x5EED; }
// Each word has its own decimal place, so 1, 2, 3 give 123, while a swapped pair such as 2, 1, 3
// would give 213.
W ThreeWords(W a, W b, W c) noexcept { return a * 100 + b * 10 + c; }
W TwelveWords(W a, W b, W c, W d, W e, W f, W g, W h, W i, W j, W k, W l) noexcept {
  W digest = 0;
  // Each word becomes one hex digit, the first ending up highest: 1 to 12 give 0x123456789ABC.
  // Arguments must stay below 16, or one would carry into its neighbour's digit.
  for (W w : {a, b, c, d, e, f, g, h, i, j, k, l}) digest = digest * 16 + w;
  return digest;
}
W Echo(W a) noexcept { return a; }
W LastErrorSeenOnEntry() noexcept { return GetLastError(); }
// Sets the last-error value and the result word independently, so a test can pair any code with
// any result.
W SetsLastError(W code, W result) noexcept {
  SetLastError(static_cast<DWORD>(code));
  return result;
}

TEST(ComProcCall, PassesEveryWordInOrderAndReturnsTheResultWord) {
  EXPECT_EQ(NewComProc(&NoWords).Call().value, 0x5EEDu);
  EXPECT_EQ(NewComProc(&ThreeWords).Call(W{1}, W{2}, W{3}).value, 123u);
  EXPECT_EQ(NewComProc(&TwelveWords)
                .Call(W{1}, W{2}, W{3}, W{4}, W{5}, W{6}, W{7}, W{8}, W{9}, W{10}, W{11}, W{12})
                .value,
            0x123456789ABCu);
}

TEST(ComProcCall, WidensNarrowValuesWithZeros) {
  ComProc echo = NewComProc(&Echo);
  // Sign extension would make this 0xFFFFFFFFFFFFFFFF on a 64-bit build; zero extension keeps the
  // upper half clear.
  EXPECT_EQ(echo.Call(std::int32_t{-1}).value, 0xFFFFFFFFu);
  EXPECT_EQ(echo.Call(webview2::edge::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN).value, 2u);
  EXPECT_EQ(echo.Call(webview2::edge::boolToInt(true)).value, 1u);
  EXPECT_EQ(echo.Call(webview2::edge::boolToInt(false)).value, 0u);
  int cell = 0;
  EXPECT_EQ(echo.Call(&cell).value, reinterpret_cast<W>(&cell));
}

TEST(ComProcCall, ClearsTheLastErrorRightBeforeTheCall) {
  // A nonzero value is planted first, so that a 0 seen by the callee shows the clearing done by
  // Call.
  SetLastError(ERROR_FILE_NOT_FOUND);
  auto result = NewComProc(&LastErrorSeenOnEntry).Call();
  EXPECT_EQ(result.value, 0u);
  EXPECT_FALSE(result.err);
}

TEST(ComProcCall, ReportsTheLastErrorLeftByTheCallWithWindowsText) {
  struct Case {
    DWORD code;
    W result;
  };
  // The result words are a zero, one shaped like a failing HRESULT and a plain 7: the error
  // follows the last-error value whatever was returned.
  for (const Case& c : {Case{ERROR_ACCESS_DENIED, 0}, Case{ERROR_INVALID_PARAMETER, 0x80070057},
                        Case{ERROR_FILE_NOT_FOUND, 7}}) {
    auto result = NewComProc(&SetsLastError).Call(W{c.code}, c.result);
    EXPECT_EQ(result.value, c.result);
    ASSERT_TRUE(result.err) << c.code;
    EXPECT_EQ(result.err.code(), c.code);
    EXPECT_EQ(result.err.message(), webview2::w32::ErrorText(c.code));
  }
  // A failing HRESULT without a last-error value is no error at this level.
  auto failing = NewComProc(&SetsLastError).Call(W{0}, W{0x80004005});
  EXPECT_EQ(failing.value, 0x80004005u);
  EXPECT_FALSE(failing.err);
}

TEST(ComProcCallMethod, ANegativeHResultIsTheFailureWhateverLastErrorSays) {
  struct Case {
    W hresult;
    DWORD last_error;
    bool fails;
  };
  // The success codes 0 and 1 stay successes beside a set last error, and 0x80004005 fails
  // although the last error is 0.
  for (const Case& c : {Case{0, ERROR_ALREADY_EXISTS, false}, Case{1, ERROR_ACCESS_DENIED, false},
                        Case{0x80004005, 0, true}, Case{0x80070005, ERROR_SUCCESS, true},
                        // Only the low 32 bits are the HRESULT.
                        Case{0xFFFFFFFF00000000, 0, false}, Case{0x0000000180004005, 0, true}}) {
    auto result = NewComProc(&SetsLastError).CallMethod(W{c.last_error}, c.hresult);
    // 0x0000000180004005 is cut to 0x80004005, whose top bit makes it negative, while
    // 0xFFFFFFFF00000000 is cut to 0, a success.
    const auto hresult = static_cast<std::uint32_t>(c.hresult);
    EXPECT_EQ(result.value, hresult);
    ASSERT_EQ(static_cast<bool>(result.err), c.fails) << std::hex << c.hresult;
    if (!c.fails) continue;
    EXPECT_EQ(result.err.code(), hresult);
    EXPECT_EQ(result.err.message(),
              webview2::log::Hex8(hresult) + ": " + webview2::w32::ErrorText(hresult));
  }
}

}  // namespace
