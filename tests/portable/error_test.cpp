#include "webview2/error.h"

#include <gtest/gtest.h>

namespace webview2 {
namespace {

TEST(Error, SuccessAndFailure) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.message(), "");
  Error failed("access denied", 5);
  EXPECT_TRUE(failed);
  EXPECT_EQ(failed.message(), "access denied");
  EXPECT_EQ(failed.code(), 5u);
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
