// Built twice: the window class is registered once per process, by its first
// host, so each icon case needs a process of its own.

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/host/host_fixture.h"

#ifndef TARNWICK_TEST_ICON_ID
#error "TARNWICK_TEST_ICON_ID must be defined"
#endif

namespace webview2::testing {
namespace {

TEST(HostWindowIcon, ClassIconsComeFromTheIconId) {
  HostOptions options = defaultHostOptions();
  options.MainWindow.IconId = TARNWICK_TEST_ICON_ID;
  HostUnderTest h = makeHost(options);
  ASSERT_NE(h.host, nullptr);
  HINSTANCE instance = TARNWICK_TEST_ICON_ID == 0 ? nullptr : ::GetModuleHandleW(nullptr);
  WORD id = TARNWICK_TEST_ICON_ID == 0 ? 32512 : TARNWICK_TEST_ICON_ID;
  const auto load = [&](int cx, int cy) {
    return reinterpret_cast<LONG_PTR>(::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, LR_SHARED));
  };
  // Shared icons: loading the same resource at the same size gives the same handle.
  LONG_PTR large = load(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
  LONG_PTR small = load(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON));
  ASSERT_NE(large, 0);
  ASSERT_NE(small, 0);
  EXPECT_EQ(::GetClassLongPtrW(h.host->hwnd(), GCLP_HICON), large);
  EXPECT_EQ(::GetClassLongPtrW(h.host->hwnd(), GCLP_HICONSM), small);
  if (TARNWICK_TEST_ICON_ID != 0) {
    LONG_PTR system = reinterpret_cast<LONG_PTR>(::LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                                              ::GetSystemMetrics(SM_CXICON),
                                                              ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    EXPECT_NE(large, system);
  }
}

}  // namespace
}  // namespace webview2::testing
