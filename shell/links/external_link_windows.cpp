#include "shell/links/external_link_windows.h"

#include <shellapi.h>

#include <string>

#include "webview2/base/log.h"
#include "webview2/base/win32.h"

namespace tarnwick {

namespace {

// The generic desktop controls' mouse and keyboard (HID usage page 1, usages
// 2 and 6): every mouse and keyboard of the session, whichever is used.
constexpr USHORT kGenericDesktop = 0x01;
constexpr USHORT kMouse = 0x02;
constexpr USHORT kKeyboard = 0x06;

// The most reports read in one go before a launch: a thread's queue holds
// no more than 10,000 messages, and pointer moves must not hold the window
// thread here however fast they come.
constexpr int kMostQueuedReports = 10000;

void removeRegistrations() noexcept {
  const RAWINPUTDEVICE devices[] = {{kGenericDesktop, kMouse, RIDEV_REMOVE, nullptr},
                                    {kGenericDesktop, kKeyboard, RIDEV_REMOVE, nullptr}};
  ::RegisterRawInputDevices(devices, 2, sizeof devices[0]);
}

}  // namespace

ExternalLinks::~ExternalLinks() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

webview2::Error ExternalLinks::Start() noexcept {
  if (window_ != nullptr) return {};
  auto [window, error] =
      webview2::w32::NewMessageWindow(kPressListenerClass, &ExternalLinks::Procedure, this, "the press listener");
  if (error) return error;
  const RAWINPUTDEVICE devices[] = {{kGenericDesktop, kMouse, RIDEV_INPUTSINK, window},
                                    {kGenericDesktop, kKeyboard, RIDEV_INPUTSINK, window}};
  if (!::RegisterRawInputDevices(devices, 2, sizeof devices[0])) {
    const DWORD code = ::GetLastError();
    ::DestroyWindow(window);
    return webview2::Error::Win32("hear the user's presses: " + webview2::w32::ErrorText(code), code);
  }
  window_ = window;
  return {};
}

LRESULT CALLBACK ExternalLinks::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  auto* self = webview2::w32::MessageWindowOwner<ExternalLinks>(window, message, lparam);
  if (message == WM_INPUT && self != nullptr) {
    self->Heard(reinterpret_cast<HRAWINPUT>(lparam));
  } else if (message == WM_NCDESTROY && self != nullptr) {
    // The registered devices name this window as their target: they go with it.
    removeRegistrations();
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
  }
  // WM_INPUT too: the system cleans up after a report heard in the foreground.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void ExternalLinks::Heard(HRAWINPUT input) noexcept {
  RAWINPUT report{};
  UINT size = sizeof report;
  if (::GetRawInputData(input, RID_INPUT, &report, &size, sizeof report.header) == static_cast<UINT>(-1)) return;
  bool press = false;
  if (report.header.dwType == RIM_TYPEMOUSE) {
    press = PressWatch::buttonPressed(report.data.mouse.usButtonFlags);
  } else if (report.header.dwType == RIM_TYPEKEYBOARD) {
    const RAWKEYBOARD& key = report.data.keyboard;
    press = presses_.key(key.MakeCode, key.Flags, key.VKey);
  }
  if (!press) return;
  // When the press was made (the message's time), not when it was read: a
  // press read late, behind the runtime's event, is still as old as it is.
  const std::uint64_t now = ::GetTickCount64();
  const std::optional<std::uint64_t> made = inputTick(now, static_cast<std::uint32_t>(::GetMessageTime()));
  last_press_ms_ = made ? *made : now;
}

void ExternalLinks::Open(std::string_view url) noexcept {
  // Out of memory: the link is not opened, as before this existed.
  try {
    Launch(url);
  } catch (...) {
  }
}

void ExternalLinks::Launch(std::string_view url) {
  if (window_ == nullptr || !openableExternally(url)) return;
  // The press that led here may still wait in the queue (a thread reads raw
  // input after posted messages, and the runtime's event may come as one):
  // the reports queued so far are heard first, and before the clock is read,
  // so that the clock is never the older of the two.
  MSG message;
  for (int read = 0; read < kMostQueuedReports && ::PeekMessageW(&message, window_, WM_INPUT, WM_INPUT, PM_REMOVE);
       ++read) {
    ::DispatchMessageW(&message);
  }
  const std::uint64_t now = ::GetTickCount64();
  if (!last_press_ms_ || !gate_.admit(now, *last_press_ms_)) return;
  // Printable ASCII only (openableExternally), so each byte is its own unit.
  const std::wstring wide(url.begin(), url.end());
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No error box: a page must not be able to put the shell's dialogs in
  // front of the user. Not SEE_MASK_NOASYNC: this thread lives on and keeps
  // its loop running, which is what an asynchronous activation needs.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  // The URL is the one argument, the registered handler's "%1"; no
  // parameters and no working folder of the page's choosing.
  info.lpFile = wide.c_str();
  info.lpParameters = nullptr;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  const BOOL opened = ::ShellExecuteExW(&info);
  gate_.launched(::GetTickCount64());
  if (!opened) {
    // A page that keeps its activation can ask again and again.
    webview2::log::Println(
        "Warning: the default browser could not be opened: error " + std::to_string(::GetLastError()),
        webview2::log::LineKind::PageCaused);
  }
}

}  // namespace tarnwick
