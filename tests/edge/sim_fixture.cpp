#include "sim_fixture.h"
#include "sim_trace.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace edge_test {

// ---- Recorder ----

std::uintptr_t Recorder::Record(const char* event, std::uintptr_t first, std::uintptr_t second) {
  deliveries.push_back({event, first, second, InsideDispatch(), GetCurrentThreadId()});
  return answer;
}

std::size_t Recorder::Count(const std::string& event) const {
  std::size_t n = 0;
  for (const Delivery& d : deliveries) n += d.event == event ? 1 : 0;
  return n;
}

template <typename T>
std::uintptr_t Word(T* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

std::uintptr_t Recorder::EnvironmentCompleted(
    std::uintptr_t errorCode, edge::ICoreWebView2Environment* environment) noexcept {
  return Record("EnvironmentCompleted", errorCode, Word(environment));
}
std::uintptr_t Recorder::CreateCoreWebView2ControllerCompleted(
    std::uintptr_t errorCode, edge::ICoreWebView2Controller* controller) noexcept {
  return Record("ControllerCompleted", errorCode, Word(controller));
}
std::uintptr_t Recorder::MessageReceived(
    edge::ICoreWebView2* sender, edge::ICoreWebView2WebMessageReceivedEventArgs* args) noexcept {
  if (onMessage) onMessage(args);
  return Record("MessageReceived", Word(sender), Word(args));
}
std::uintptr_t Recorder::PermissionRequested(
    edge::ICoreWebView2* sender, edge::ICoreWebView2PermissionRequestedEventArgs* args) noexcept {
  if (onPermission) onPermission(args);
  return Record("PermissionRequested", Word(sender), Word(args));
}
std::uintptr_t Recorder::WebResourceRequested(
    edge::ICoreWebView2* sender, edge::ICoreWebView2WebResourceRequestedEventArgs* args) noexcept {
  if (onResource) onResource(args);
  return Record("WebResourceRequested", Word(sender), Word(args));
}
std::uintptr_t Recorder::AcceleratorKeyPressed(
    edge::ICoreWebView2Controller* sender,
    edge::ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept {
  if (onKey) onKey(args);
  return Record("AcceleratorKeyPressed", Word(sender), Word(args));
}
std::uintptr_t Recorder::NavigationStarting(
    edge::ICoreWebView2* sender, edge::ICoreWebView2NavigationStartingEventArgs* args) noexcept {
  if (onNavigationStarting) onNavigationStarting(args);
  return Record("NavigationStarting", Word(sender), Word(args));
}
std::uintptr_t Recorder::NavigationCompleted(
    edge::ICoreWebView2* sender, edge::ICoreWebView2NavigationCompletedEventArgs* args) noexcept {
  return Record("NavigationCompleted", Word(sender), Word(args));
}
std::uintptr_t Recorder::NewWindowRequested(
    edge::ICoreWebView2* sender, edge::ICoreWebView2NewWindowRequestedEventArgs* args) noexcept {
  if (onNewWindow) onNewWindow(args);
  return Record("NewWindowRequested", Word(sender), Word(args));
}

std::uintptr_t Recorder::ProcessFailed(edge::ICoreWebView2* sender,
                                       edge::ICoreWebView2ProcessFailedEventArgs* args) noexcept {
  return Record("ProcessFailed", Word(sender), Word(args));
}

// ---- message pump ----

namespace {
int dispatch_depth = 0;
}

void Pump() {
  MSG message;
  // Bounded, so a simulator that keeps posting fails the test instead of hanging it.
  for (int i = 0; i < 100000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    ++dispatch_depth;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    --dispatch_depth;
  }
}

bool InsideDispatch() { return dispatch_depth > 0; }

// ---- the simulator DLL ----

namespace {

HMODULE SimModule() {
  // Loaded once and kept: posted work of the simulator may still be queued.
  static HMODULE module = LoadLibraryW(L"WebView2SimRuntime.dll");
  return module;
}

template <typename T>
T SimExport(const char* name) {
  HMODULE module = SimModule();
  if (module == nullptr) return nullptr;
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring TempFile(const wchar_t* suffix) {
  static int counter = 0;
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"edge-sim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter) + suffix;
}

constexpr wchar_t kHostClass[] = L"EdgeTestHost";

HWND CreateHostWindow() {
  static bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kHostClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, kHostClass, L"edge test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                         800, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

EntryPoint SimEntry() { return SimExport<EntryPoint>("CreateCoreWebView2EnvironmentWithOptions"); }

long SimLiveStrings() {
  auto probe = SimExport<long (*)()>("SimRuntimeLiveStrings");
  return probe ? probe() : -1;
}

bool SimStringWatchActive() {
  auto probe = SimExport<int (*)()>("SimRuntimeStringWatchActive");
  return probe && probe() != 0;
}

// ---- session ----

SimSession::SimSession(const Json& script)
    : script_path_(TempFile(L".json")), trace_path_(TempFile(L".trace")) {
  // The runtime serves a single-threaded apartment only; once per thread.
  static thread_local const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_GE(apartment, 0);
  std::ofstream(script_path_.c_str(), std::ios::binary) << script.dump();
  SetEnvironmentVariableW(L"TARNWICK_SIM_SCRIPT", script_path_.c_str());
  SetEnvironmentVariableW(L"TARNWICK_SIM_TRACE", trace_path_.c_str());
  envCompleted = edge::newICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(recorder);
  controllerCompleted =
      edge::newICoreWebView2CreateCoreWebView2ControllerCompletedHandler(recorder);
  webMessageReceived = edge::newICoreWebView2WebMessageReceivedEventHandler(recorder);
  permissionRequested = edge::newICoreWebView2PermissionRequestedEventHandler(recorder);
  webResourceRequested = edge::newICoreWebView2WebResourceRequestedEventHandler(recorder);
  acceleratorKeyPressed = edge::newICoreWebView2AcceleratorKeyPressedEventHandler(recorder);
  navigationStarting = edge::newICoreWebView2NavigationStartingEventHandler(recorder);
  navigationCompleted = edge::newICoreWebView2NavigationCompletedEventHandler(recorder);
  newWindowRequested = edge::newICoreWebView2NewWindowRequestedEventHandler(recorder);
  processFailed = edge::newICoreWebView2ProcessFailedEventHandler(recorder);
}

SimSession::~SimSession() {
  // The simulator keeps its handler pointers; drain its queue while ours are alive.
  Pump();
  if (window != nullptr) DestroyWindow(window);
  Pump();
  DeleteFileW(script_path_.c_str());
  DeleteFileW(trace_path_.c_str());
}

HRESULT SimSession::Start() {
  EntryPoint entry = SimEntry();
  if (entry == nullptr) {
    ADD_FAILURE() << "WebView2SimRuntime.dll or its entry point not found";
    return E_FAIL;
  }
  return entry(nullptr, L"C:\\profile\\Tarnwick", nullptr, envCompleted.get());
}

bool SimSession::Open() {
  HRESULT started = Start();
  EXPECT_EQ(started, S_OK);
  if (started != S_OK) return false;
  Pump();
  if (recorder.Count("EnvironmentCompleted") != 1) {
    ADD_FAILURE() << "no environment";
    return false;
  }
  environment = edge::ComPtr<edge::ICoreWebView2Environment>::Borrowed(
      reinterpret_cast<edge::ICoreWebView2Environment*>(recorder.deliveries.back().second));
  if (!environment) return false;
  window = CreateHostWindow();
  environment->vtbl->CreateCoreWebView2Controller.CallMethod(edge::Self(environment.Get()), window,
                                                             controllerCompleted.get());
  Pump();
  if (recorder.Count("ControllerCompleted") != 1) {
    ADD_FAILURE() << "no controller";
    return false;
  }
  controller = edge::ComPtr<edge::ICoreWebView2Controller>::Borrowed(
      reinterpret_cast<edge::ICoreWebView2Controller*>(recorder.deliveries.back().second));
  if (!controller) return false;
  controller->vtbl->GetCoreWebView2.CallMethod(edge::Self(controller.Get()), core.Put());
  if (!core) {
    ADD_FAILURE() << "no core browser";
    return false;
  }
  edge::EventRegistrationToken token{};
  const std::uintptr_t self = edge::Self(core.Get());
  core->vtbl->AddWebMessageReceived.CallMethod(self, webMessageReceived.get(), &token);
  core->vtbl->AddPermissionRequested.CallMethod(self, permissionRequested.get(), &token);
  core->vtbl->AddWebResourceRequested.CallMethod(self, webResourceRequested.get(), &token);
  core->vtbl->AddNavigationCompleted.CallMethod(self, navigationCompleted.get(), &token);
  core->vtbl->AddNavigationStarting.CallMethod(self, navigationStarting.get(), &token);
  core->vtbl->AddNewWindowRequested.CallMethod(self, newWindowRequested.get(), &token);
  EXPECT_FALSE(controller->AddAcceleratorKeyPressed(acceleratorKeyPressed.get(), &token));
  return true;
}

void SimSession::Navigate(const std::string& uri) {
  std::wstring wide(uri.begin(), uri.end());
  core->vtbl->Navigate.CallMethod(edge::Self(core.Get()), wide.c_str());
  Pump();
}

std::vector<Json> SimSession::Trace() const { return webview2::testing::ReadSimTrace(trace_path_); }

std::vector<Json> SimSession::Find(const Json& fields) const {
  return webview2::testing::FindInSimTrace(Trace(), fields);
}

std::string WindowText(HWND window) {
  wchar_t buffer[512] = {};
  int length = GetWindowTextW(window, buffer, 512);
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(buffer[i]));
  return text;
}

HWND BrowserWindow(HWND host) {
  return FindWindowExW(host, nullptr, L"TarnwickSimulatedBrowser", nullptr);
}

int DarkPixels(HWND window) {
  RECT area{};
  GetClientRect(window, &area);
  const int width = area.right, height = area.bottom;
  if (width <= 0 || height <= 0) return 0;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // Paints into our bitmap, so the count does not depend on what covers the window.
  SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
               PRF_CLIENT | PRF_ERASEBKGND);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  int dark = 0;
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < width * height; ++i) {
    const std::uint32_t p = pixels[i];
    if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++dark;
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return dark;
}

}  // namespace edge_test
