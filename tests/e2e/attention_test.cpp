// When the app needs the user, as Wine shows it: the shipped program, the
// simulated runtime installed and scripted to raise an app page's
// notification. The taskbar button's request for attention is what Wine asks
// of the X server for FlashWindowEx (a client message to the root window,
// read by a small X client of the test's, tests/e2e/root_messages.py); the
// notification-area icon and balloon are what Wine draws on the screen.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tarnwick/build_settings.h"
#include "tests/e2e/app_layout.h"
#include "tests/support/app_trace.h"
#include "tests/support/window_in_front.h"

namespace tarnwick::testing {
namespace {

// The runtime's script: one notification of the start page `after_ms` after
// it loaded.
std::string NotificationScript(int after_ms) {
  return Json({{"pages",
                {{tarnwick::settings::kStartUrl, Json::array({{{"event", "notification"},
                                                               {"title", "New message"},
                                                               {"body", "From Ada: the drawings are in"},
                                                               {"after", after_ms},
                                                               {"times", 1}}})}}}})
      .dump();
}

bool NotificationShown(const std::vector<Json>& trace) {
  return !Lines(trace, "call", "method", "ReportShown").empty();
}

// Pumps this thread's windows' messages for `ms`.
void PumpFor(DWORD ms) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  MSG message;
  do {
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    ::Sleep(20);
  } while (::GetTickCount64() < end);
}

// A folder in /tmp, by its Windows name (Wine's Z: drive) and its Unix one,
// for what a Linux program of the test writes.
class UnixFolder {
 public:
  UnixFolder() {
    static int counter = 0;
    for (;;) {
      unix_ = "/tmp/tarnwick-attention-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
      windows_ = L"Z:" + std::wstring(unix_.begin(), unix_.end());
      for (wchar_t& c : windows_) c = c == L'/' ? L'\\' : c;
      if (::CreateDirectoryW(windows_.c_str(), nullptr) || ::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
  }
  ~UnixFolder() {
    for (const wchar_t* name : {L"\\messages", L"\\stop"}) ::DeleteFileW((windows_ + name).c_str());
    ::RemoveDirectoryW(windows_.c_str());
  }
  const std::string& Unix() const { return unix_; }
  const std::wstring& Windows() const { return windows_; }

 private:
  std::string unix_;
  std::wstring windows_;
};

// What the X server's root window is sent meanwhile, read by root_messages.py.
class RootMessages {
 public:
  RootMessages() {
    std::string command = "/usr/bin/python3 " + std::string(TARNWICK_E2E_ROOT_MESSAGES) + " " + folder_.Unix() +
                          "/messages " + folder_.Unix() + "/stop 300";
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A Linux program: Wine gives no handle to wait on; its first line
    // says it is listening.
    started_ = ::CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                &startup, &process) != FALSE;
    if (process.hThread != nullptr) ::CloseHandle(process.hThread);
    if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
  }
  ~RootMessages() {
    WriteFile(folder_.Windows() + L"\\stop", "stop\n");
    ::Sleep(200);
  }

  bool Listening() const {
    return started_ && PollFor([this] { return !Lines().empty() && Lines().front().value("ready", false); }, 20000);
  }
  std::vector<Json> Lines() const { return ReadTrace(folder_.Windows() + L"\\messages"); }

  // The requests to add (1) or remove (0) `state` for the X window `window`.
  std::vector<std::int64_t> StateRequests(std::uint64_t window, const std::string& state) const {
    std::vector<std::int64_t> actions;
    for (const Json& line : Lines()) {
      if (line.value("type", "") != "_NET_WM_STATE" || line.value("window", std::uint64_t{0}) != window) continue;
      const Json names = line.value("names", Json::array());
      const Json data = line.value("data", Json::array());
      if (names.size() < 3 || data.size() < 1) continue;
      if (names[1] == state || names[2] == state) actions.push_back(data[0].get<std::int64_t>());
    }
    return actions;
  }

 private:
  UnixFolder folder_;
  bool started_ = false;
};

// Another program's window, in front of Tarnwick's.
HWND WindowInFront(HWND tarnwick) {
  HWND other = WindowInFrontOf(tarnwick);
  PumpFor(1000);
  return other;
}

struct AttentionCase {
  const char* name;
  bool behind;          // another window in front when the notification comes
  bool asks_attention;  // the taskbar button asks for the user's attention
};

TEST(TaskbarAttention, AskedForWhenANotificationComesBehindAnotherWindowAndNotInFront) {
  const AttentionCase cases[] = {
      {"behind another window", true, true},
      {"in front", false, false},
  };
  for (const AttentionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RootMessages root;
    ASSERT_TRUE(root.Listening()) << "the X client did not start";
    AppRun run(kInstalled);
    run.WriteScript(NotificationScript(3000));
    ASSERT_TRUE(run.Start());
    HWND window = run.Process().WaitForWindow(L"webview", kAppTimeoutMs);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForStartPage(run.TracePath()));
    // Wine's own name for the window's X window.
    const auto x_window = reinterpret_cast<std::uint64_t>(::GetPropW(window, L"__wine_x11_whole_window"));
    ASSERT_NE(x_window, 0u) << "the window has no X window";
    HWND other = nullptr;
    if (c.behind) {
      other = WindowInFront(window);
      ASSERT_NE(other, nullptr);
    } else {
      ::SetForegroundWindow(window);
      PumpFor(500);
    }
    ASSERT_EQ(::GetForegroundWindow(), c.behind ? other : window) << "the front window before the notification";
    ASSERT_FALSE(NotificationShown(ReadTrace(run.TracePath()))) << "the notification came before the front was set";
    EXPECT_TRUE(root.StateRequests(x_window, "_NET_WM_STATE_DEMANDS_ATTENTION").empty()) << "before the notification";

    ASSERT_TRUE(NotificationShown(WaitForTrace(run.TracePath(), NotificationShown)));
    // Wine's request follows the call at once; a moment for it to arrive.
    PumpFor(1500);
    const std::vector<std::int64_t> requests = root.StateRequests(x_window, "_NET_WM_STATE_DEMANDS_ATTENTION");
    if (c.asks_attention) {
      EXPECT_EQ(requests, std::vector<std::int64_t>{1}) << "one request to add the state";
    } else {
      EXPECT_TRUE(requests.empty()) << "the window in front asked for attention";
    }
    EXPECT_EQ(::GetForegroundWindow(), c.behind ? other : window) << "the notification took the front";

    if (other != nullptr) ::DestroyWindow(other);
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    const ChildResult result = run.Process().Wait(kAppTimeoutMs);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  }
}

// A region of the screen as pixels, 0x00RRGGBB, rows from the top.
struct Shot {
  RECT rect{};
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xffffff; }
};

Shot Capture(const RECT& rect) {
  Shot shot{rect, rect.right - rect.left, rect.bottom - rect.top, {}};
  if (shot.width <= 0 || shot.height <= 0) return shot;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, shot.width, shot.height, screen, rect.left, rect.top, SRCCOPY);
    const auto* from = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(from, from + shot.pixels.size());
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return shot;
}

// The shot as a 32-bit BMP file, rows from the top.
bool SaveBmp(const Shot& shot, const std::wstring& path) {
  const std::uint32_t image = static_cast<std::uint32_t>(shot.pixels.size() * 4);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4d42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + image;
  const BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, image, 0, 0, 0, 0};
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  // Opaque: the screen's pixels carry no alpha, and a viewer would take 0 as clear.
  std::vector<std::uint32_t> opaque(shot.pixels);
  for (std::uint32_t& pixel : opaque) pixel |= 0xff000000u;
  out.write(reinterpret_cast<const char*>(opaque.data()), image);
  return out.good();
}

// The visible windows of `window_class`, top-level or inside one, of any
// process but `not_of_process` (the notification area is drawn by Wine's
// explorer.exe, not by the program).
std::vector<HWND> ShellWindows(const wchar_t* window_class, DWORD not_of_process) {
  struct Search {
    const wchar_t* window_class;
    DWORD not_of_process;
    std::vector<HWND> found;
  } search{window_class, not_of_process, {}};
  static constexpr WNDENUMPROC kVisit = [](HWND window, LPARAM param) -> BOOL {
    auto* s = reinterpret_cast<Search*>(param);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (::IsWindowVisible(window) && process != s->not_of_process && std::wstring(name) == s->window_class) {
      s->found.push_back(window);
    }
    return TRUE;
  };
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        kVisit(window, param);
        ::EnumChildWindows(window, kVisit, param);  // every window inside, at any depth
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The opaque pixels of the program's own notification-area icon (its
// resource, at the size the program loads it), 0x00RRGGBB by place.
struct IconPixels {
  int size = 0;
  std::vector<std::pair<POINT, std::uint32_t>> opaque;
};

IconPixels OpaquePixels(HICON handle, int size) {
  IconPixels icon;
  icon.size = size;
  ICONINFO parts{};
  if (handle == nullptr || !::GetIconInfo(handle, &parts)) return icon;
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(size) * size);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = ::GetDC(nullptr);
  if (parts.hbmColor != nullptr &&
      ::GetDIBits(screen, parts.hbmColor, 0, size, bits.data(), &info, DIB_RGB_COLORS) == size) {
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::uint32_t pixel = bits[static_cast<std::size_t>(y) * size + x];
        if ((pixel >> 24) == 0xff) icon.opaque.push_back({{x, y}, pixel & 0xffffff});
      }
    }
  }
  ::ReleaseDC(nullptr, screen);
  if (parts.hbmColor != nullptr) ::DeleteObject(parts.hbmColor);
  if (parts.hbmMask != nullptr) ::DeleteObject(parts.hbmMask);
  return icon;
}

IconPixels ProgramIcon(const std::wstring& program) {
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  HMODULE module =
      ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return {};
  // The id the shell gives the window's icons (shell/main.cpp).
  HICON handle = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, 0));
  IconPixels icon = OpaquePixels(handle, size);
  if (handle != nullptr) ::DestroyIcon(handle);
  ::FreeLibrary(module);
  return icon;
}

// The system's icon for a program without one of its own.
IconPixels SystemIcon() {
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  return OpaquePixels(static_cast<HICON>(::LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED)),
                      size);
}

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

// The best share of the icon's opaque pixels that `shot` shows in place, over
// every place the icon fits.
double BestIconMatch(const Shot& shot, const IconPixels& icon) {
  double best = 0;
  for (int top = 0; top + icon.size <= shot.height; ++top) {
    for (int left = 0; left + icon.size <= shot.width; ++left) {
      std::size_t same = 0;
      for (const auto& [at, colour] : icon.opaque) same += Near(shot.At(left + at.x, top + at.y), colour) ? 1 : 0;
      best = std::max(best, static_cast<double>(same) / static_cast<double>(icon.opaque.size()));
    }
  }
  return best;
}

// The share of dark pixels in `shot`: the balloon's title and text drawn on
// its light ground.
double Ink(const Shot& shot) {
  std::size_t dark = 0;
  for (std::uint32_t pixel : shot.pixels) {
    const std::uint32_t sum = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
    dark += sum < 3 * 128 ? 1 : 0;
  }
  return shot.pixels.empty() ? 0 : static_cast<double>(dark) / static_cast<double>(shot.pixels.size());
}

// The notification's icon and balloon as Wine draws them (without a window
// manager: its standalone tray strip at the top left, and a balloon
// tooltip below it). The screenshot is kept in the build tree.
TEST(NotificationAreaOnScreen, TheProgramsIconAndTheBalloonAreDrawn) {
  AppRun run(kInstalled);
  run.WriteScript(NotificationScript(1500));
  ASSERT_TRUE(run.Start());
  HWND window = run.Process().WaitForWindow(L"webview", kAppTimeoutMs);
  ASSERT_NE(window, nullptr);
  const DWORD program = run.Process().ProcessId();
  ASSERT_TRUE(WaitForStartPage(run.TracePath()));
  EXPECT_TRUE(ShellWindows(L"__winex11_tray_icon", program).empty()) << "an icon before any notification";
  ASSERT_TRUE(NotificationShown(WaitForTrace(run.TracePath(), NotificationShown)));

  // Wine draws the balloon about 2 s after the call.
  std::vector<HWND> icons;
  std::vector<HWND> balloons;
  PollFor(
      [&] {
        icons = ShellWindows(L"__winex11_tray_icon", program);
        balloons = ShellWindows(L"tooltips_class32", program);
        return icons.size() == 1 && balloons.size() == 1;
      },
      10000);
  ASSERT_EQ(icons.size(), 1u) << "the notification area shows one icon";
  ASSERT_EQ(balloons.size(), 1u) << "one balloon is shown";
  ::Sleep(300);  // painted
  RECT icon_rect{};
  RECT balloon_rect{};
  ::GetWindowRect(icons[0], &icon_rect);
  ::GetWindowRect(balloons[0], &balloon_rect);
  RECT both{};
  ::UnionRect(&both, &icon_rect, &balloon_rect);
  both.left = std::max(0L, both.left - 8);
  both.top = std::max(0L, both.top - 8);
  both.right += 8;
  both.bottom += 8;
  const Shot shot = Capture(both);
  const std::wstring folder = ThisProgramFolder() + L"\\artefacts";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring path = folder + L"\\notification-area.bmp";
  EXPECT_TRUE(SaveBmp(shot, path));
  std::printf("[ artefact ] the notification area and balloon: %ls\n", path.c_str());

  const IconPixels icon = ProgramIcon(run.ProgramFolder() + L"\\Tarnwick.exe");
  ASSERT_GE(icon.opaque.size(), 64u) << "the program's icon was read";
  const double icon_match = BestIconMatch(Capture(icon_rect), icon);
  EXPECT_GE(icon_match, 0.9) << "the tray's icon is not the program's";
  EXPECT_LT(BestIconMatch(Capture(icon_rect), SystemIcon()), 0.5) << "the match tells icons apart";
  // Inside its frame, its pointer and its rounded corners: the ground and the words.
  const RECT inside{balloon_rect.left + 8, balloon_rect.top + 20, balloon_rect.right - 8, balloon_rect.bottom - 8};
  const double ink = Ink(Capture(inside));
  EXPECT_GE(ink, 0.03) << "the balloon holds no text";
  EXPECT_LE(ink, 0.5) << "the balloon has no light ground";
  std::printf("[ figure ] the icon's pixels as the program's: %.0f%%; the balloon's ink: %.1f%%\n", icon_match * 100,
              ink * 100);

  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ChildResult result = run.Process().Wait(kAppTimeoutMs);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  EXPECT_TRUE(PollFor([&] { return ShellWindows(L"__winex11_tray_icon", program).empty(); }, 10000))
      << "the icon outlived the program";
}

}  // namespace
}  // namespace tarnwick::testing
