#pragma once

// Drives the COM layer against the simulated runtime: loads the simulator,
// runs its entry point with our handler objects, pumps this thread's messages
// and reads back the simulator's trace.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webview2/edge/ICoreWebView2.h"
#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventArgs.h"
#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventHandler.h"
#include "webview2/edge/ICoreWebView2Controller.h"
#include "webview2/edge/ICoreWebView2CreateCoreWebView2ControllerCompletedHandler.h"
#include "webview2/edge/ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler.h"
#include "webview2/edge/ICoreWebView2Environment.h"
#include "webview2/edge/ICoreWebView2NavigationCompletedEventArgs.h"
#include "webview2/edge/ICoreWebView2NavigationCompletedEventHandler.h"
#include "webview2/edge/ICoreWebView2NavigationStartingEventArgs.h"
#include "webview2/edge/ICoreWebView2NavigationStartingEventHandler.h"
#include "webview2/edge/ICoreWebView2NewWindowRequestedEventArgs.h"
#include "webview2/edge/ICoreWebView2NewWindowRequestedEventHandler.h"
#include "webview2/edge/ICoreWebView2PermissionRequestedEventArgs.h"
#include "webview2/edge/ICoreWebView2PermissionRequestedEventHandler.h"
#include "webview2/edge/ICoreWebView2ProcessFailedEventArgs.h"
#include "webview2/edge/ICoreWebView2ProcessFailedEventHandler.h"
#include "webview2/edge/ICoreWebView2WebMessageReceivedEventArgs.h"
#include "webview2/edge/ICoreWebView2WebMessageReceivedEventHandler.h"
#include "webview2/edge/ICoreWebView2WebResourceRequestedEventArgs.h"
#include "webview2/edge/ICoreWebView2WebResourceRequestedEventHandler.h"
#include "webview2/edge/com_ptr.h"

namespace edge_test {

using Json = nlohmann::json;
namespace edge = webview2::edge;

// Which handler ran, with what, and where.
struct Delivery {
  std::string event;
  std::uintptr_t first = 0;
  std::uintptr_t second = 0;
  bool inside_dispatch = false;
  DWORD thread = 0;
};

// Implements all ten handler kinds: records each delivery and runs an
// optional hook while the arguments are valid.
class Recorder final : public edge::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl,
                       public edge::ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl,
                       public edge::ICoreWebView2WebMessageReceivedEventHandlerImpl,
                       public edge::ICoreWebView2PermissionRequestedEventHandlerImpl,
                       public edge::ICoreWebView2WebResourceRequestedEventHandlerImpl,
                       public edge::ICoreWebView2AcceleratorKeyPressedEventHandlerImpl,
                       public edge::ICoreWebView2NavigationStartingEventHandlerImpl,
                       public edge::ICoreWebView2NavigationCompletedEventHandlerImpl,
                       public edge::ICoreWebView2NewWindowRequestedEventHandlerImpl,
                       public edge::ICoreWebView2ProcessFailedEventHandlerImpl {
 public:
  std::uintptr_t EnvironmentCompleted(
      std::uintptr_t errorCode, edge::ICoreWebView2Environment* environment) noexcept override;
  std::uintptr_t CreateCoreWebView2ControllerCompleted(
      std::uintptr_t errorCode, edge::ICoreWebView2Controller* controller) noexcept override;
  std::uintptr_t MessageReceived(
      edge::ICoreWebView2* sender,
      edge::ICoreWebView2WebMessageReceivedEventArgs* args) noexcept override;
  std::uintptr_t PermissionRequested(
      edge::ICoreWebView2* sender,
      edge::ICoreWebView2PermissionRequestedEventArgs* args) noexcept override;
  std::uintptr_t WebResourceRequested(
      edge::ICoreWebView2* sender,
      edge::ICoreWebView2WebResourceRequestedEventArgs* args) noexcept override;
  std::uintptr_t AcceleratorKeyPressed(
      edge::ICoreWebView2Controller* sender,
      edge::ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept override;
  std::uintptr_t NavigationStarting(
      edge::ICoreWebView2* sender,
      edge::ICoreWebView2NavigationStartingEventArgs* args) noexcept override;
  std::uintptr_t NavigationCompleted(
      edge::ICoreWebView2* sender,
      edge::ICoreWebView2NavigationCompletedEventArgs* args) noexcept override;
  std::uintptr_t NewWindowRequested(
      edge::ICoreWebView2* sender,
      edge::ICoreWebView2NewWindowRequestedEventArgs* args) noexcept override;
  std::uintptr_t ProcessFailed(edge::ICoreWebView2* sender,
                               edge::ICoreWebView2ProcessFailedEventArgs* args) noexcept override;

  std::vector<Delivery> deliveries;
  std::uintptr_t answer = 0;  // what every operation returns to the runtime

  std::function<void(edge::ICoreWebView2WebMessageReceivedEventArgs*)> onMessage;
  std::function<void(edge::ICoreWebView2PermissionRequestedEventArgs*)> onPermission;
  std::function<void(edge::ICoreWebView2WebResourceRequestedEventArgs*)> onResource;
  std::function<void(edge::ICoreWebView2AcceleratorKeyPressedEventArgs*)> onKey;
  std::function<void(edge::ICoreWebView2NavigationStartingEventArgs*)> onNavigationStarting;
  std::function<void(edge::ICoreWebView2NewWindowRequestedEventArgs*)> onNewWindow;

  std::size_t Count(const std::string& event) const;

 private:
  std::uintptr_t Record(const char* event, std::uintptr_t first, std::uintptr_t second);
};

// Dispatches this thread's messages until none is left; counts the depth so
// that a handler can tell it runs from inside dispatching.
void Pump();
bool InsideDispatch();

// The simulator's exports.
using EntryPoint = HRESULT (*)(const wchar_t*, const wchar_t*, void*, void*);
EntryPoint SimEntry();
long SimLiveStrings();
bool SimStringWatchActive();

// One session of the simulated runtime with a host window of its own.
class SimSession {
 public:
  explicit SimSession(const Json& script = Json::object());
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  // Calls the entry point with the environment-completed handler; returns its result.
  HRESULT Start();
  // Start, environment, controller in the host window, core browser, and every
  // event handler registered. False (with a test failure) when a step fails.
  bool Open();
  // Navigates and pumps until the simulator is idle.
  void Navigate(const std::string& uri);

  std::vector<Json> Trace() const;
  // The trace lines of one kind whose fields include all of `fields`.
  std::vector<Json> Find(const Json& fields) const;

  Recorder recorder;
  HWND window = nullptr;
  edge::ComPtr<edge::ICoreWebView2Environment> environment;
  edge::ComPtr<edge::ICoreWebView2Controller> controller;
  edge::ComPtr<edge::ICoreWebView2> core;

  std::unique_ptr<edge::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> envCompleted;
  std::unique_ptr<edge::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>
      controllerCompleted;
  std::unique_ptr<edge::ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  std::unique_ptr<edge::ICoreWebView2PermissionRequestedEventHandler> permissionRequested;
  std::unique_ptr<edge::ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  std::unique_ptr<edge::ICoreWebView2AcceleratorKeyPressedEventHandler> acceleratorKeyPressed;
  std::unique_ptr<edge::ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  std::unique_ptr<edge::ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  std::unique_ptr<edge::ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  std::unique_ptr<edge::ICoreWebView2ProcessFailedEventHandler> processFailed;

 private:
  std::wstring script_path_;
  std::wstring trace_path_;
};

std::string WindowText(HWND window);
HWND BrowserWindow(HWND host);
// Pixels of the window's client area as painted now that are dark (text).
int DarkPixels(HWND window);

}  // namespace edge_test
