/*
 * Runs a copy of a program against a local site and gathers evidence of what it did from three
 * sources: the JSON lines in the reports file, the lines of a trace file and the pixels on the
 * screen. Constructing a SiteRun sets the scenario and empties the reports, Start launches the
 * copy and finds its window, and Close ends it. The readers open their file afresh at each call,
 * so waiting is simply polling. Marker files next to the scenario file switch the site's behaviour
 * while a run goes on.
 */
#include "tests/chromium_runtime/site_run.h"

#include <cstdint>

#include <fstream>
#include <sstream>

namespace tarnwick::testing {

std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Wine shows the Unix root as drive Z:, so "/tmp/a" becomes "Z:\tmp\a". Bytes are widened one at a
// time, without decoding UTF-8, so the path has to be ASCII.
std::wstring WinePath(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return path;
}

namespace {

void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

// Emptying the reports here keeps those of an earlier run from satisfying a wait in this one. A
// program path without a separator also works: npos + 1 is 0, so the whole string is taken as the
// name.
SiteRun::SiteRun(const std::wstring& program, StandInLayout layout, const std::string& start_page)
    : program_(program),
      layout_(layout),
      reports_(WinePath(EnvironmentText("TARNWICK_SITE_REPORTS"))),
      policy_(program.substr(program.find_last_of(L"\\/") + 1),
              layout == StandInLayout::kBrowserFolder ? ThisProgramFolder() + L"\\browser-folder" : L"") {
  WriteText(WinePath(EnvironmentText("TARNWICK_SITE_SCENARIO")), start_page + "\n");
  WriteText(reports_, "");
}

bool SiteRun::Start(const std::vector<EnvironmentChange>& extra) {
  // The program runs from its own temporary folder, so a loader DLL can be put beside it for this
  // run alone.
  const std::wstring folder = temp_.Path() + L"\\program";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ::CreateDirectoryW(local_.c_str(), nullptr);
  const std::wstring name = program_.substr(program_.find_last_of(L"\\/") + 1);
  const std::wstring copy = folder + L"\\" + name;
  if (!::CopyFileW(program_.c_str(), copy.c_str(), FALSE)) return false;
  std::vector<EnvironmentChange> changes = {{L"LOCALAPPDATA", false, local_},
                                            {L"TARNWICK_CHROMIUM_TRACE", false, trace_}};
  const std::wstring stand_in = ThisProgramFolder() + L"\\as-loader\\WebView2Loader.dll";
  if (layout_ == StandInLayout::kBeside) {
    if (!::CopyFileW(stand_in.c_str(), (folder + L"\\WebView2Loader.dll").c_str(), FALSE)) return false;
    changes.push_back({L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", true, L""});
  } else {
    changes.push_back({L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", false, ThisProgramFolder() + L"\\browser-folder"});
  }
  changes.insert(changes.end(), extra.begin(), extra.end());
  // Kept for StartAnother, which needs the same copy and environment; an empty copy_ tells it that
  // Start never got this far.
  copy_ = copy;
  changes_ = changes;
  if (!process_.Start(copy, L"", changes, folder)) return false;
  // A false result from here on can leave the process running, just without a window found in
  // time.
  window_ = process_.WaitForWindow(L"webview", kSiteTimeoutMs);
  return window_ != nullptr;
}

bool SiteRun::StartAnother(ChildProcess& another, const std::wstring& arguments) const {
  if (copy_.empty()) return false;
  return another.Start(copy_, arguments, changes_, copy_.substr(0, copy_.find_last_of(L'\\')));
}

HWND SiteRun::View() const {
  return ::FindWindowExW(window_, nullptr, L"TarnwickChromiumView", nullptr);
}

std::vector<Json> SiteRun::Reports() const {
  std::vector<Json> reports;
  std::ifstream in(reports_.c_str(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // With exceptions off, a malformed line gives a discarded value, which is not an object and so
    // is skipped.
    Json report = Json::parse(line, nullptr, false);
    // A line still being written is read again next time.
    if (report.is_object()) reports.push_back(std::move(report));
  }
  return reports;
}

std::vector<Json> SiteRun::ReportsOf(const std::string& event) const {
  std::vector<Json> found;
  for (const Json& report : Reports()) {
    if (report.value("event", "") == event) found.push_back(report);
  }
  return found;
}

// Returns the first match in file order, including one written before the call, or a null Json
// when there is none. An empty host matches every host.
Json SiteRun::WaitForReport(const std::string& event, const std::string& host, DWORD timeout_ms) const {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  do {
    for (const Json& report : Reports()) {
      if (report.value("event", "") == event && (host.empty() || report.value("host", "") == host)) return report;
    }
    // Doubles as the pause between looks, and ends the wait early once the program has exited.
    if (::WaitForSingleObject(process_.Process(), 100) == WAIT_OBJECT_0) break;
  } while (::GetTickCount64() < deadline);
  // One last look, for a report that arrived between the previous read and the exit or deadline.
  for (const Json& report : Reports()) {
    if (report.value("event", "") == event && (host.empty() || report.value("host", "") == host)) return report;
  }
  return nullptr;
}

ChildResult SiteRun::Close() {
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  return process_.Wait(kSiteTimeoutMs);
}

std::vector<std::string> SiteRun::TraceLines(const std::string& part) const {
  std::vector<std::string> lines;
  std::ifstream in(trace_.c_str(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string SiteRun::PageText(DWORD timeout_ms) const {
  // Counted before the request is posted, so an older answer is not taken for the new one: with
  // two such lines present, only a third ends the wait.
  const std::size_t before = TraceLines(" text ").size();
  ::PostMessageW(View(), ::RegisterWindowMessageW(L"TarnwickChromiumStandInText"), 0, 0);
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  do {
    const std::vector<std::string> lines = TraceLines(" text ");
    if (lines.size() > before) {
      const std::string& line = lines.back();
      // The 6 is the length of " text "; what follows its first occurrence is a JSON string. A
      // timeout and an empty page both come back as an empty string.
      const Json said = Json::parse(line.substr(line.find(" text ") + 6), nullptr, false);
      return said.is_string() ? said.get<std::string>() : std::string();
    }
    ::Sleep(100);
  } while (::GetTickCount64() < deadline);
  return std::string();
}

COLORREF ColourAtMiddle(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  HDC screen = ::GetDC(nullptr);
  const COLORREF colour = ::GetPixel(screen, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  ::ReleaseDC(nullptr, screen);
  return colour;
}

// Copies the window's rectangle from the screen in one go and searches the copy, so anything
// covering the window is seen too. `where` is set, in screen coordinates, only on a match.
bool FindColour(HWND window, COLORREF colour, POINT* where) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so row y starts at y * width; 32-bit rows need no
  // padding.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool found = false;
  if (bitmap != nullptr) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    // COLORREF keeps red in the low byte, the bitmap keeps blue there: RGB(31, 111, 74) is
    // 0x4A6F1F and is looked for as 0x1F6F4A.
    const std::uint32_t wanted = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    // Testing every fourth row and column is enough for a solid patch of 4 by 4 pixels; a smaller
    // one can be missed.
    for (int y = 0; y < height && !found; y += 4) {
      for (int x = 0; x < width; x += 4) {
        if ((pixels[y * width + x] & 0xffffff) != wanted) continue;
        found = true;
        if (where != nullptr) *where = {rect.left + x, rect.top + y};
        break;
      }
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return found;
}

namespace {

// The file's presence is the signal. Switching off twice does no harm, as a failed delete is
// ignored.
void SetSiteMarker(const char* suffix, bool on) {
  const std::wstring marker = WinePath(EnvironmentText("TARNWICK_SITE_SCENARIO") + suffix);
  if (on) {
    WriteText(marker, "on\n");
  } else {
    ::DeleteFileW(marker.c_str());
  }
}

}  // namespace

void SetSiteDown(bool down) {
  SetSiteMarker(".down", down);
}

void SetSiteCertificateWrong(bool wrong) {
  SetSiteMarker(".wrong-certificate", wrong);
}

// Appends to the arguments already in the environment, so those stay in force; this process's own
// environment is untouched.
EnvironmentChange WithoutChromiumsOwnReload() {
  const std::string args = EnvironmentText("TARNWICK_CHROMIUM_ARGS");
  return {L"TARNWICK_CHROMIUM_ARGS", false, std::wstring(args.begin(), args.end()) + L" --disable-auto-reload"};
}

// Looks at least once, even with a zero timeout, and uses the top window for as long as the view
// does not exist.
bool ShowsWithin(SiteRun& run, COLORREF colour, DWORD timeout_ms, POINT* where, DWORD every_ms) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  do {
    if (FindColour(run.View() != nullptr ? run.View() : run.Window(), colour, where)) return true;
    ::Sleep(every_ms);
  } while (::GetTickCount64() < deadline);
  return false;
}

bool XInput(const std::wstring& arguments) {
  // CreateProcessW may write to its command line, so it needs a mutable buffer.
  std::wstring command = L"/usr/bin/xdotool " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Says only that xdotool was started; the input may not have arrived yet, so callers have to
  // wait for its effect.
  return true;
}

std::wstring ScreenMiddle(HWND window, int offset) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return std::to_wstring((rect.left + rect.right) / 2 + offset) + L" " +
         std::to_wstring((rect.top + rect.bottom) / 2 + offset);
}

// Going to the corner first guarantees a movement: --sync waits for the pointer to move, which it
// would not do if already at the middle.
std::wstring PointerToMiddle(HWND view) {
  return L"mousemove 0 0 mousemove --sync " + ScreenMiddle(view);
}

}  // namespace tarnwick::testing
