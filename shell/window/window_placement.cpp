/*
 * Loads and saves two small text records in the app's folder, the window's placement and the page
 * zoom. A load reads the file whole, hands the text to the parsers of window_state and, for the
 * window, fits the result to the monitors listed at that moment. A save goes the other way: it
 * formats the record and passes it to writeAndReplace. The load and save functions are noexcept
 * and catch what their allocations throw, so a failure costs only the record and never the caller.
 */
#include "shell/window/window_placement.h"

#include <string_view>
#include <vector>

#include "shell/window/window_state.h"
#include "shell/startup/windows_path.h"
#include "webview2/base/log.h"
#include "webview2/base/monitor.h"
#include "webview2/base/handle.h"
#include "webview2/base/win32.h"

namespace tarnwick {
namespace {

using webview2::Rect;

constexpr DWORD kLongestFile = 4096;  // a record is one short line

Rect fromRECT(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The function is looked up once, at the first call. A failed call or a DPI of zero also gives the
// default, so callers always get a number they can divide by.
std::uint32_t monitorDpi(HMONITOR monitor) {
  // shcore's GetDpiForMonitor: Windows 8.1 and later; 96 where it is missing.
  static const auto get_dpi_for_monitor =
      webview2::w32::LateProc<HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*)>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (get_dpi_for_monitor == nullptr || FAILED(get_dpi_for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) ||
      x == 0) {
    return webview2::kDefaultDpi;
  }
  return x;
}

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM into) noexcept {
  // GetMonitorInfoW fails unless cbSize is set first. A monitor it cannot describe is left out of
  // the list.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(monitor, &info)) {
    reinterpret_cast<std::vector<MonitorNow>*>(into)->push_back(
        {fromRECT(info.rcMonitor), fromRECT(info.rcWork), monitorDpi(monitor)});
  }
  // TRUE asks for the next monitor; FALSE would end the enumeration here.
  return TRUE;
}

std::vector<MonitorNow> monitorsNow() {
  std::vector<MonitorNow> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<std::string> readSmallFile(const std::u16string& path) {
  const webview2::w32::UniqueHandle file(::CreateFileW(webview2::w32::Wide(path), GENERIC_READ, FILE_SHARE_READ,
                                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  // One byte more than the limit, so that a file too long shows itself: 4096 bytes are accepted,
  // while a longer file fills all 4097 and is refused instead of being cut short.
  std::string text(kLongestFile + 1, '\0');
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  if (!ok || read > kLongestFile) return std::nullopt;
  text.resize(read);
  return text;
}

// 0, or the code of the step that failed.
DWORD writeAndReplace(const std::u16string& target, const std::string& text) {
  // Beside the target, so the rename stays on one volume; MoveFileExW is not given the flag that
  // would let it copy to another.
  const std::u16string temporary = target + u".tmp";
  webview2::w32::UniqueHandle file(::CreateFileW(webview2::w32::Wide(temporary), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return ::GetLastError();
  DWORD written = 0;
  DWORD code = 0;
  // Flushed before the rename, so that the record's name does not come to stand for contents that
  // have not reached the disk.
  if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      !::FlushFileBuffers(file.get())) {
    // Taken at once, because closing the handle below may change the thread's last error.
    code = ::GetLastError();
  } else if (written != text.size()) {
    // A short write that reports success leaves no error code, so one is supplied to stop the
    // rename.
    code = ERROR_WRITE_FAULT;
  }
  // Closed before the rename, which a handle still open would refuse.
  file.reset();
  if (code == 0 && !::MoveFileExW(webview2::w32::Wide(temporary), webview2::w32::Wide(target),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = ::GetLastError();
  }
  if (code != 0) ::DeleteFileW(webview2::w32::Wide(temporary));
  return code;
}

}  // namespace

std::string windowPlacementPath(const std::string& app_folder) {
  return JoinWindowsPath({app_folder, "window-placement"});
}

std::optional<RestoredWindow> loadWindowPlacement(const std::string& app_folder, webview2::Point minimum96) noexcept {
  try {
    // The path is UTF-8 until here; one that cannot be converted counts as no record.
    const auto path = webview2::w32::StringToUtf16(windowPlacementPath(app_folder));
    if (!path) return std::nullopt;
    const auto text = readSmallFile(*path);
    if (!text) return std::nullopt;
    const auto saved = parseSavedWindow(*text);
    if (!saved) {
      webview2::log::Println("the saved window placement is not valid; the window opens in its default place");
      return std::nullopt;
    }
    return restoreSavedWindow(*saved, monitorsNow(), minimum96);
  } catch (...) {
    return std::nullopt;  // out of memory: the default place
  }
}

double loadZoom(const std::string& app_folder) noexcept {
  try {
    const auto path = webview2::w32::StringToUtf16(JoinWindowsPath({app_folder, "zoom"}));
    if (!path) return 1.0;
    const auto text = readSmallFile(*path);
    // A missing file gives 1.0 here, and parseSavedZoom gives the same for text it refuses.
    return text ? parseSavedZoom(*text) : 1.0;
  } catch (...) {
    return 1.0;  // out of memory: the default zoom
  }
}

void saveZoom(const std::string& app_folder, double zoom) noexcept {
  try {
    const auto path = webview2::w32::StringToUtf16(JoinWindowsPath({app_folder, "zoom"}));
    if (!path) return;
    if (const DWORD code = writeAndReplace(*path, formatSavedZoom(zoom))) {
      webview2::log::Println("could not save the zoom: " + webview2::w32::ErrorText(code));
    }
  } catch (...) {
    // out of memory: nothing saved
  }
}

void saveWindowPlacement(const std::string& app_folder, HWND window) noexcept {
  try {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(window, &placement)) return;
    // Windows gives rcNormalPosition in workspace coordinates, which leave out a taskbar at the
    // top or left. Saved as they are, they would move the window by the taskbar's size at each
    // start.
    const Rect screen = screenFrameFromWorkspace(fromRECT(placement.rcNormalPosition), monitorsNow());
    const RECT frame{screen.Left, screen.Top, screen.Right, screen.Bottom};
    // Chosen by the restored frame and not by the window itself, which is parked off the screen
    // while minimised.
    HMONITOR monitor = ::MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return;
    SavedWindow saved;
    saved.Frame = fromRECT(frame);
    // Closed while minimised: what it would have restored to.
    saved.Maximized = placement.showCmd == SW_SHOWMAXIMIZED ||
                      (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
    saved.Monitor = fromRECT(info.rcMonitor);
    // Kept with the frame because the frame is in this monitor's pixels: restoring rescales it
    // when the DPI has changed.
    saved.Dpi = monitorDpi(monitor);
    const auto path = webview2::w32::StringToUtf16(windowPlacementPath(app_folder));
    if (!path) return;
    if (const DWORD code = writeAndReplace(*path, formatSavedWindow(saved))) {
      webview2::log::Println("could not save the window placement: " + webview2::w32::ErrorText(code));
    }
  } catch (...) {
    // out of memory: nothing saved
  }
}

}  // namespace tarnwick
