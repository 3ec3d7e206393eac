// The press listener behind the launch gate, under Wine: its raw input
// registrations, which name a message-only window of the thread that started
// it, live exactly as long as it does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/links/external_link_windows.h"

namespace {

// Lists the raw input registrations of this process. The first call, without a buffer, only
// obtains the count; the second copies the entries. A failed call gives an empty list.
std::vector<RAWINPUTDEVICE> Registered() {
  UINT count = 0;
  if (::GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)) == static_cast<UINT>(-1)) return {};
  std::vector<RAWINPUTDEVICE> devices(count);
  if (count == 0) return devices;
  const UINT got = ::GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE));
  // Keeps only the entries actually copied; the API reports failure as -1 cast to UINT.
  devices.resize(got == static_cast<UINT>(-1) ? 0 : got);
  return devices;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

TEST(PressListener, RegistrationsLiveAsLongAsIt) {
  // Registrations belong to the whole process, so leftovers from elsewhere would spoil the later
  // counts.
  ASSERT_TRUE(Registered().empty());
  // Declared outside the block so that the handle can be checked after the listener is destroyed.
  HWND target = nullptr;
  {
    tarnwick::ExternalLinks links;
    EXPECT_TRUE(Registered().empty()) << "nothing is heard before the start";
    // Start returns something that tests false on success.
    ASSERT_FALSE(links.Start()) << "the listener did not start";
    EXPECT_FALSE(links.Start()) << "a second start is the first";
    const std::vector<RAWINPUTDEVICE> devices = Registered();
    ASSERT_EQ(devices.size(), 2u);
    std::vector<USHORT> usages;
    for (const RAWINPUTDEVICE& device : devices) {
      EXPECT_EQ(device.usUsagePage, 0x01);
      // Only this bit is compared, so other flags may be set.
      EXPECT_EQ(device.dwFlags & RIDEV_INPUTSINK, static_cast<DWORD>(RIDEV_INPUTSINK))
          << "heard whichever process is in front";
      usages.push_back(device.usUsage);
      if (target == nullptr) target = device.hwndTarget;
      EXPECT_EQ(device.hwndTarget, target) << "one window hears both";
    }
    EXPECT_EQ(usages.size(), 2u);
    // With exactly two entries, finding both usages means one registration each for mouse and
    // keyboard.
    EXPECT_NE(std::find(usages.begin(), usages.end(), 0x02), usages.end()) << "the mouse";
    EXPECT_NE(std::find(usages.begin(), usages.end(), 0x06), usages.end()) << "the keyboard";
    ASSERT_TRUE(::IsWindow(target));
    EXPECT_EQ(ClassOf(target), tarnwick::kPressListenerClass);
    EXPECT_EQ(::GetWindowThreadProcessId(target, nullptr), ::GetCurrentThreadId()) << "the starting thread's";
    // Searching under HWND_MESSAGE finds message-only windows, which an ordinary top-level search
    // does not.
    EXPECT_EQ(::FindWindowExW(HWND_MESSAGE, nullptr, tarnwick::kPressListenerClass, nullptr), target)
        << "a message-only window";
  }
  // The listener's destructor has run at the end of the block above.
  EXPECT_FALSE(::IsWindow(target));
  EXPECT_TRUE(Registered().empty()) << "the registrations went with the window";
}

// A window destroyed under the listener takes the registrations with it, and
// the listener can start again.
TEST(PressListener, RegistrationsGoWithTheWindow) {
  tarnwick::ExternalLinks links;
  ASSERT_FALSE(links.Start());
  HWND target = ::FindWindowExW(HWND_MESSAGE, nullptr, tarnwick::kPressListenerClass, nullptr);
  ASSERT_NE(target, nullptr);
  // A window can be destroyed only by the thread that created it, which is this one because Start
  // ran here.
  ASSERT_TRUE(::DestroyWindow(target));
  EXPECT_TRUE(Registered().empty());
  // Start must notice that its window is gone; merely remembering an earlier success would leave
  // nothing registered, which the next check would catch.
  ASSERT_FALSE(links.Start()) << "a new window after the first went";
  EXPECT_EQ(Registered().size(), 2u);
}

}  // namespace
