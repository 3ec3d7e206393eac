/*
 * Runs a browser embedding against a simulated runtime on the test's own thread. Embedding writes
 * the script and names both files in the environment before a browser can start, then opens a host
 * window and ties a dispatch queue to it. The queue's wake-up is a posted message, so deferred
 * work runs only while a pump dispatches to HostProc. Tests then read the trace file to see what
 * reached the runtime. The hook, the icon pointer and the warning list are shared by the whole
 * process.
 */
#include "chromium_fixture.h"
#include "sim_trace.h"

#include <gtest/gtest.h>

#include <fstream>

#include "webview2/base/log.h"
#include "webview2/webview.h"

namespace chromium_test {

namespace {

// The process id separates test programs running side by side, and the counter separates files
// within one: in process 4120 the first fixture gets edge-chromium-4120-1.json and
// edge-chromium-4120-2.trace.
std::wstring TempFile(const wchar_t* suffix) {
  static int counter = 0;
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"edge-chromium-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter) + suffix;
}

constexpr wchar_t kHostClass[] = L"EdgeChromiumTestHost";

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The host's notification-area icon hears its messages first, as in the host.
  if (notification_area != nullptr && notification_area->HandleMessage(message, wparam, lparam)) return 0;
  if (message == WM_APP) {
    if (hook) hook();
    return 0;
  }
  if (message == WM_APP + 1) {
    // The pointer is zero before Embedding sets it and after its destructor clears it, so a
    // wake-up arriving then is swallowed.
    if (auto* queue = reinterpret_cast<webview2::DispatchQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      queue->Drain();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

std::function<void()> hook;
webview2::NotificationArea* notification_area = nullptr;

bool OwnHost(std::string_view uri) {
  return uri.rfind("https://app.test/", 0) == 0;
}

namespace {
std::vector<std::string>& warnings() {
  static std::vector<std::string> kept;
  return kept;
}
void RecordWarning(std::string_view line, webview2::log::LineKind) noexcept {
  if (line.rfind("Warning: ", 0) == 0) warnings().emplace_back(line);
}
}  // namespace

LoggedWarnings::LoggedWarnings() {
  // The list outlives each observer, so it must start empty here; two overlapping instances would
  // share it.
  warnings().clear();
  webview2::log::SetLineObserver(&RecordWarning);
}
LoggedWarnings::~LoggedWarnings() {
  webview2::log::SetLineObserver(nullptr);
}
const std::vector<std::string>& LoggedWarnings::Lines() const {
  return warnings();
}

SimFiles::SimFiles(const Json& script) : script_path_(TempFile(L".json")), trace_path_(TempFile(L".trace")) {
  // The temporary stream closes at the end of this statement, so the whole script is on disk
  // before anything can read it.
  std::ofstream(script_path_.c_str(), std::ios::binary) << script.dump();
  SetEnvironmentVariableW(L"TARNWICK_SIM_SCRIPT", script_path_.c_str());
  SetEnvironmentVariableW(L"TARNWICK_SIM_TRACE", trace_path_.c_str());
}

SimFiles::~SimFiles() {
  DeleteFileW(script_path_.c_str());
  DeleteFileW(trace_path_.c_str());
}

std::vector<Json> SimFiles::Trace() const {
  return webview2::testing::ReadSimTrace(trace_path_);
}

std::vector<Json> SimFiles::Find(const Json& fields) const {
  return webview2::testing::FindInSimTrace(Trace(), fields);
}

int SimFiles::SeqOf(const Json& fields) const {
  const std::vector<Json> found = Find(fields);
  return found.empty() ? 0 : found.front()["seq"].get<int>();
}

HWND NewHostWindow() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = HostProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kHostClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, kHostClass, L"chromium test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 640, 480,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void Pump() {
  MSG message;
  // Bounded, so a simulator that keeps posting fails the test instead of hanging it.
  for (int i = 0; i < 100000; ++i) {
    // Peeking without removing leaves WM_QUIT for the test to find.
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) || message.message == WM_QUIT) return;
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void PumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
  while (GetTickCount() - start < milliseconds) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  Pump();
}

// Gives -1 when the loader or its export is absent, so a test expecting 0 fails rather than
// passes.
long LiveStrings() {
  HMODULE loader = GetModuleHandleW(L"WebView2Loader.dll");
  if (loader == nullptr) return -1;
  auto probe = reinterpret_cast<long (*)()>(reinterpret_cast<void*>(GetProcAddress(loader, "SimRuntimeLiveStrings")));
  return probe ? probe() : -1;
}

Embedding::Embedding(const Json& script) : files(script) {
  webview2::InitializeComOnThisThread();
  window = NewHostWindow();
  queue = std::make_unique<webview2::DispatchQueue>(
      [target = window] { return PostMessageW(target, WM_APP + 1, 0, 0) != 0; });
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
}

// The browser goes while its window still exists, and the queue pointer is cleared before
// DestroyWindow sends its messages.
Embedding::~Embedding() {
  Pump();
  hook = nullptr;
  notification_area = nullptr;
  chromium.reset();
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  Pump();
}

edge::Chromium& Embedding::Browser() {
  if (!chromium) {
    chromium = std::make_unique<edge::Chromium>(
        options,
        edge::HostLink{
            .PageMessage = page_message,
            .PageFullScreen = page_full_screen,
            .RunLater = [this](std::function<void()> work) { return run_later_works && queue->Push(std::move(work)); },
            .Notifications = [this] { return notifications.get(); }});
  }
  return *chromium;
}

bool Embedding::Embed() {
  const webview2::Error failed = Browser().Embed(window);
  Pump();
  // A quit during start-up comes back without an error, so it needs its own check.
  return !failed && !chromium->QuitDuringStartup();
}

void Embedding::Open() {
  Browser().Navigate(kStart);
  Pump();
}

}  // namespace chromium_test
