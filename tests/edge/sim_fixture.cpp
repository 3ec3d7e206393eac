/*
 * Runs scripted browser sessions against a simulator DLL and records what it calls back. A
 * SimSession writes its script to a temporary file, publishes the script and trace paths through
 * environment variables and builds handlers that log each delivery. Open then takes the steps in
 * order, environment, controller, core browser and event registration, and pumps the message queue
 * after each asynchronous request so that its completion can arrive. The pump's dispatch depth is
 * shared with the recording, so each delivery notes whether it came from a dispatched message.
 * Tests then look at the deliveries, the stored results or the simulator's trace file.
 */
#include "sim_fixture.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <fstream>

#include "sim_trace.h"

namespace edge_test {

// ---- message pump ----

namespace {
// A depth rather than a flag, because a dispatched message may itself call Pump: the inner loop
// goes from 1 to 2 and back to 1, and the outer dispatch still counts as running. It is
// unsynchronized, so pumping belongs on one thread.
int dispatch_depth = 0;
}

// Handles what is queued for this thread, including messages posted meanwhile, and returns once
// the queue is empty. It doesn't wait, so work that another thread posts later needs another Pump.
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

bool InsideDispatch() {
  return dispatch_depth > 0;
}

// ---- the simulator DLL ----

namespace {

// A failed load is remembered too: later calls get the same null without another attempt.
HMODULE SimModule() {
  // Loaded once and kept: posted work of the simulator may still be queued.
  static HMODULE module = LoadLibraryW(L"WebView2SimRuntime.dll");
  return module;
}

// Gives null when either the DLL or the export is missing, so callers test the pointer before
// calling it. T must match the export's real signature, as the cast checks nothing.
template <typename T>
T SimExport(const char* name) {
  HMODULE module = SimModule();
  if (module == nullptr) return nullptr;
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Makes a name without creating the file. The process id separates test processes running side by
// side and the counter separates names within one: in process 1234 the first call with .json gives
// edge-sim-1234-1.json.
std::wstring TempFile(const wchar_t* suffix) {
  static int counter = 0;
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"edge-sim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter) + suffix;
}

constexpr wchar_t kHostClass[] = L"SimTestHost";

// The class is registered on the first call and its outcome kept, since registering the same name
// again in this process would fail. Returns null if the registration or the window creation fails.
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
  return CreateWindowExW(0, kHostClass, L"sim test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 800, 600, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

using EnvironmentCompleted =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using NavigationStarting =
    Handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
            ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NavigationCompleted =
    Handler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
            ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                              ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using MessageReceived =
    Handler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
            ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;

}  // namespace

EntryPoint SimEntry() {
  return SimExport<EntryPoint>("CreateCoreWebView2EnvironmentWithOptions");
}
InstalledEntryPoint SimInstalledEntry() {
  return SimExport<InstalledEntryPoint>("CreateWebViewEnvironmentWithOptionsInternal");
}
HRESULT SimCanUnloadNow() {
  auto probe = SimExport<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow");
  // A missing export answers E_FAIL, which can't be mistaken for S_OK (may unload) or S_FALSE
  // (still in use).
  return probe ? probe() : E_FAIL;
}
long SimLiveStrings() {
  auto probe = SimExport<long (*)()>("SimRuntimeLiveStrings");
  // -1 can't be a count, whereas 0 would read as no strings left alive.
  return probe ? probe() : -1;
}

// ---- session ----

SimSession::SimSession(const Json& script) : script_path_(TempFile(L".json")), trace_path_(TempFile(L".trace")) {
  // The runtime serves a single-threaded apartment only; once per thread.
  static thread_local const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, for a thread already initialized in this mode, passes as well; a thread already in a
  // multithreaded apartment gives a negative code and fails here.
  EXPECT_GE(apartment, 0);
  // The temporary stream closes at the end of this statement, so the script is completely written
  // before its path is published.
  std::ofstream(script_path_.c_str(), std::ios::binary) << script.dump();
  // These variables belong to the whole process, so each new session replaces the paths set by the
  // one before.
  SetEnvironmentVariableW(L"TARNWICK_SIM_SCRIPT", script_path_.c_str());
  SetEnvironmentVariableW(L"TARNWICK_SIM_TRACE", trace_path_.c_str());
  // Each handler captures this, so the session must stay at its address and outlive any callback.
  // Completion handlers keep the error and the object as delivered, and Open looks at them after
  // pumping.
  env_completed = EnvironmentCompleted::Make([this](HRESULT error, ICoreWebView2Environment* created) {
    Record("EnvironmentCompleted");
    environment_error = error;
    environment = created;
    return S_OK;
  });
  controller_completed = ControllerCompleted::Make([this](HRESULT error, ICoreWebView2Controller* created) {
    Record("ControllerCompleted");
    controller_error = error;
    controller = created;
    return S_OK;
  });
  navigation_starting =
      NavigationStarting::Make([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        Record("NavigationStarting");
        // The optional hook runs after Record, so a Count made inside it already includes the
        // current event.
        if (on_navigation_starting) on_navigation_starting(args);
        return S_OK;
      });
  navigation_completed = NavigationCompleted::Make([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
    Record("NavigationCompleted");
    return S_OK;
  });
  process_failed = ProcessFailed::Make([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    Record("ProcessFailed");
    if (on_process_failed) on_process_failed(args);
    return S_OK;
  });
  message_received = MessageReceived::Make([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    Record("MessageReceived");
    if (on_message) on_message(args);
    return S_OK;
  });
}

SimSession::~SimSession() {
  // The simulator holds our handlers (they capture this); drain its queue
  // while we live, then let its objects go.
  Pump();
  // Objects go in the reverse order of their creation, and the host window after the browser
  // objects that were placed in it.
  core = nullptr;
  controller = nullptr;
  environment = nullptr;
  if (window != nullptr) DestroyWindow(window);
  // Delivers whatever the teardown queued while the members used by the handlers still exist. The
  // files are deleted after this, so that late work still finds them.
  Pump();
  DeleteFileW(script_path_.c_str());
  DeleteFileW(trace_path_.c_str());
}

void SimSession::Record(const char* event) {
  // The dispatch flag tells a callback run from the message loop from one made directly inside a
  // call, and the thread id shows where it ran.
  deliveries.push_back({event, InsideDispatch(), GetCurrentThreadId()});
}

std::size_t SimSession::Count(const std::string& event) const {
  std::size_t n = 0;
  for (const Delivery& d : deliveries) n += d.event == event ? 1 : 0;
  return n;
}

// Returns the entry point's immediate result; the environment itself comes through env_completed.
// Per the WebView2 signature, the null browser folder and null options ask for the defaults.
HRESULT SimSession::Start() {
  EntryPoint entry = SimEntry();
  if (entry == nullptr) {
    ADD_FAILURE() << "WebView2SimRuntime.dll or its entry point not found";
    return E_FAIL;
  }
  return entry(nullptr, L"C:\\profile\\Tarnwick", nullptr, env_completed.Get());
}

// Stops at the first missing object, because the next step would dereference it. Once it returns
// true, core is set and the event handlers are registered, which Navigate relies on.
bool SimSession::Open() {
  HRESULT started = Start();
  EXPECT_EQ(started, S_OK);
  if (started != S_OK) return false;
  Pump();
  if (!environment) {
    ADD_FAILURE() << "no environment";
    return false;
  }
  window = CreateHostWindow();
  EXPECT_EQ(environment->CreateCoreWebView2Controller(window, controller_completed.Get()), S_OK);
  Pump();
  if (!controller) {
    ADD_FAILURE() << "no controller";
    return false;
  }
  // Checks the pointer as well as the HRESULT, so a success code with nothing handed out is also
  // reported.
  if (FAILED(controller->get_CoreWebView2(&core)) || !core) {
    ADD_FAILURE() << "no core browser";
    return false;
  }
  // One token is overwritten by each registration, as no handler is removed individually.
  EventRegistrationToken token{};
  EXPECT_EQ(core->add_NavigationStarting(navigation_starting.Get(), &token), S_OK);
  EXPECT_EQ(core->add_NavigationCompleted(navigation_completed.Get(), &token), S_OK);
  EXPECT_EQ(core->add_ProcessFailed(process_failed.Get(), &token), S_OK);
  EXPECT_EQ(core->add_WebMessageReceived(message_received.Get(), &token), S_OK);
  return true;
}

// Needs a successful Open. Each byte is widened on its own, so the URI must be ASCII, with other
// characters percent-encoded. Events already queued by the navigation are delivered before this
// returns.
void SimSession::Navigate(const std::string& uri) {
  const std::wstring wide(uri.begin(), uri.end());
  EXPECT_EQ(core->Navigate(wide.c_str()), S_OK);
  Pump();
}

// The session keeps no copy of the trace, so pump first if the entries wanted come from queued
// work.
std::vector<Json> SimSession::Trace() const {
  return webview2::testing::ReadSimTrace(trace_path_);
}

std::vector<Json> SimSession::Find(const Json& fields) const {
  return webview2::testing::FindInSimTrace(Trace(), fields);
}

// Looks at direct children of host and gives null if none has that class. A null host would make
// it search the top-level windows instead.
HWND BrowserWindow(HWND host) {
  return FindWindowExW(host, nullptr, L"TarnwickSimulatedBrowser", nullptr);
}

// Returns at most 511 characters, and an empty string when there is no title or the call fails.
// Each UTF-16 unit is cut to one byte, so the result is exact for ASCII titles.
std::string WindowText(HWND window) {
  wchar_t buffer[512] = {};
  const int length = GetWindowTextW(window, buffer, 512);
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(buffer[i]));
  return text;
}

}  // namespace edge_test
