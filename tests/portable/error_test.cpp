#include "webview2/base/error.h"

#include <gtest/gtest.h>

namespace webview2 {
namespace {

TEST(Error, SuccessAndFailure) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.message(), "");
  Error failed = Error::Win32("access denied", 5);
  EXPECT_TRUE(failed);
  EXPECT_EQ(failed.message(), "access denied");
  EXPECT_EQ(failed.code(), 5u);
  EXPECT_EQ(failed.codeKind(), CodeKind::Win32);
  EXPECT_EQ(Error("no code").codeKind(), CodeKind::None);
}

// The line that says what failed keeps the code that says why, whether it
// wraps the cause or puts its words before the cause's.
TEST(Error, WrappingAndPrefixingKeepTheCodeAndTheMark) {
  const Error cause = Error::HResult("Result: 80070002", 0x80070002u).Marked(Mark::RuntimeMissing);
  const Error wrapped("WebView2 could not be created", cause);
  EXPECT_EQ(wrapped.code(), 0x80070002u);
  EXPECT_EQ(wrapped.codeKind(), CodeKind::HResult);
  EXPECT_TRUE(wrapped.marked(Mark::RuntimeMissing));
  EXPECT_TRUE(wrapped.is(cause));

  const Error prefixed = Error::Win32("mkdir C:\\x: denied", 5).Prefixed("create desktop profile: ");
  EXPECT_EQ(prefixed.message(), "create desktop profile: mkdir C:\\x: denied");
  EXPECT_EQ(prefixed.code(), 5u);
  EXPECT_EQ(prefixed.codeKind(), CodeKind::Win32);
  EXPECT_FALSE(prefixed.marked(Mark::RuntimeMissing));
  EXPECT_FALSE(Error().Prefixed("x: "));
}

TEST(Error, WrappingKeepsTheCause) {
  Error cause("allocation of 4096 bytes failed");
  Error outer("outer: " + cause.message(), cause);
  EXPECT_TRUE(outer.is(cause));
  EXPECT_TRUE(outer.unwrap().is(cause));
  EXPECT_EQ(outer.unwrap().message(), cause.message());
  EXPECT_FALSE(cause.is(outer));
  EXPECT_FALSE(cause.unwrap());
  // An equal text is not the same error.
  EXPECT_FALSE(outer.is(Error("allocation of 4096 bytes failed")));
}

}  // namespace
}  // namespace webview2
