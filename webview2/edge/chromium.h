#pragma once

// The browser embedding as the host sees it: creates the WebView2 runtime's
// environment and controller inside the host window, forwards navigation,
// script, sizing and focus, and routes the runtime's seven events to the
// host's callbacks and the shell's policy. Everything runs on the window
// thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "webview2/browser.h"
#include "webview2/edge/ICoreWebView2.h"
#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventArgs.h"
#include "webview2/edge/ICoreWebView2AcceleratorKeyPressedEventHandler.h"
#include "webview2/edge/ICoreWebView2Controller.h"
#include "webview2/edge/ICoreWebView2Controller2.h"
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
#include "webview2/edge/ICoreWebView2WebResourceRequest.h"
#include "webview2/edge/ICoreWebView2WebResourceRequestedEventArgs.h"
#include "webview2/edge/ICoreWebView2WebResourceRequestedEventHandler.h"
#include "webview2/edge/ICoreWebViewSettings.h"
#include "webview2/edge/com_ptr.h"
#include "webview2/edge/comproc.h"
#include "webview2/edge/values.h"
#include "webview2/error.h"

namespace webview2::edge {

// The script every document gets first: the page's call bridge posts through it.
inline constexpr char kPageBridgeScript[] =
    "window.external={invoke:s=>window.chrome.webview.postMessage(s)}";

// How often within a minute a failed process is brought back before the
// failure is left to show: a page that kills its renderer as it loads, or a
// browser that dies as it starts, would otherwise loop for ever.
inline constexpr int kReloadsPerMinute = 3;
inline constexpr int kRestartsPerMinute = 3;

class Chromium final : public webview2::browser,
                       public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl,
                       public ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerImpl,
                       public ICoreWebView2WebMessageReceivedEventHandlerImpl,
                       public ICoreWebView2PermissionRequestedEventHandlerImpl,
                       public ICoreWebView2WebResourceRequestedEventHandlerImpl,
                       public ICoreWebView2AcceleratorKeyPressedEventHandlerImpl,
                       public ICoreWebView2NavigationStartingEventHandlerImpl,
                       public ICoreWebView2NavigationCompletedEventHandlerImpl,
                       public ICoreWebView2NewWindowRequestedEventHandlerImpl,
                       public ICoreWebView2ProcessFailedEventHandlerImpl {
 public:
  Chromium();
  ~Chromium() override;
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // The profile folder; empty: the executable's file name under %AppData%.
  std::string DataPath;
  std::function<void(std::string_view)> MessageCallback;
  // Decides top-level navigations, and which origins count as the app's own
  // for permission presets and web messages. Empty: everything is allowed.
  std::function<bool(std::string_view)> NavigationAllowedCallback;
  // Decides new windows. Empty: none opens.
  std::function<bool(std::string_view)> NewWindowAllowedCallback;
  std::function<bool(std::uintptr_t)> AcceleratorKeyCallback;
  std::function<void(ICoreWebView2WebResourceRequest*, ICoreWebView2WebResourceRequestedEventArgs*)>
      WebResourceRequestedCallback;
  std::function<void(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)>
      NavigationCompletedCallback;
  // What the browser paints where a page has no background of its own, and
  // before the first page draws; unset: the runtime's own (white).
  std::optional<COREWEBVIEW2_COLOR> DefaultBackgroundColor;
  // Applied to every new browser's settings, the first and any that replaces
  // a failed one; an error is fatal.
  std::function<Error(const ICoreWebViewSettings&)> ConfigureSettings;

  // The answer to permission requests of `kind` from the app's own origins.
  void SetPermission(CoreWebView2PermissionKind kind, CoreWebView2PermissionState state);
  // The browser's settings; an error before the browser is ready.
  Result<ICoreWebViewSettings*> GetSettings() const;

  // Whether Embed's wait ended with the quit message (the window was closed
  // during start-up). Embed then returned false and posted the quit message
  // again, with its exit code, for the host's own loop.
  bool ClosedDuringStartup() const noexcept { return closedDuringStartup; }

  // browser
  bool Embed(std::uintptr_t window) override;
  void Eval(std::string_view script) override;
  void Focus() override;
  void Init(std::string_view script) override;
  void Navigate(std::string_view url) override;
  void NavigateToString(std::string_view html) override;
  Error NotifyParentWindowPositionChanged() override;
  void Resize() override;

  // The completions and events, called by the runtime through the handler
  // objects; each returns S_OK.
  std::uintptr_t EnvironmentCompleted(std::uintptr_t errorCode,
                                      ICoreWebView2Environment* environment) noexcept override;
  std::uintptr_t CreateCoreWebView2ControllerCompleted(
      std::uintptr_t errorCode, ICoreWebView2Controller* controller) noexcept override;
  std::uintptr_t MessageReceived(ICoreWebView2* sender,
                                 ICoreWebView2WebMessageReceivedEventArgs* args) noexcept override;
  std::uintptr_t PermissionRequested(
      ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) noexcept override;
  std::uintptr_t WebResourceRequested(
      ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept override;
  std::uintptr_t AcceleratorKeyPressed(
      ICoreWebView2Controller* sender,
      ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept override;
  std::uintptr_t NavigationStarting(
      ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) noexcept override;
  std::uintptr_t NavigationCompleted(
      ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) noexcept override;
  std::uintptr_t NewWindowRequested(
      ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) noexcept override;
  std::uintptr_t ProcessFailed(ICoreWebView2* sender,
                               ICoreWebView2ProcessFailedEventArgs* args) noexcept override;

 private:
  // A call that needs the browser, made before it was ready; the text is
  // already converted, so a bad one was refused when it was made.
  struct HeldCall {
    enum class Kind { Navigate, NavigateToString, Init, Eval } kind;
    std::u16string text;
  };

  void Apply(const HeldCall& call);
  void ApplyOrHold(HeldCall::Kind kind, std::u16string text);
  // Whether `uri` is one of the app's own: no navigation predicate, or it allows it.
  bool IsOwnOrigin(const Result<std::string>& uri) const;
  // Gives the new controller the host's background colour, when the runtime
  // is recent enough to take one.
  void ApplyBackgroundColor();
  void RememberAllowed(std::string_view uri);
  // Asks the loader for an environment in `hwnd`; false (logged) when it refuses.
  bool RequestEnvironment();
  // A renderer of the main frame ended: the page again, within the limit.
  void ReloadAfterRendererExit();
  // The browser process ended: a new browser in the same window.
  void RestartBrowser();
  // The new browser after a restart gets what the old one had.
  void FinishRestart();
  // Whether another recovery fits into the last minute's `limit`; counts it when it does.
  static bool WithinLimit(std::deque<std::uint64_t>& times, int limit);
  // The profile folder Embed passes to the runtime; empty when none can be made.
  std::optional<std::u16string> DataFolder() const;

  std::uintptr_t hwnd = 0;
  bool focusOnInit = false;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webview;
  std::atomic<std::uintptr_t> inited{0};
  // Embed has gone through its wait and installed the page bridge: calls go
  // to the browser directly from then on.
  bool ready = false;
  // Embed gave up waiting; completions that arrive later change nothing.
  bool abandoned = false;
  bool closedDuringStartup = false;
  std::vector<HeldCall> held;
  // Every document script the browser was given, the page bridge first: a
  // browser that replaces a failed one gets them again.
  std::vector<std::u16string> documentScripts;
  // The last top-level navigation that was allowed: where a new browser goes.
  std::optional<std::u16string> lastAllowedUrl;
  // A new browser is on its way after the old one's process ended.
  bool restarting = false;
  std::deque<std::uint64_t> reloads;
  std::deque<std::uint64_t> restarts;

  std::unique_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> envCompleted;
  std::unique_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controllerCompleted;
  std::unique_ptr<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  std::unique_ptr<ICoreWebView2PermissionRequestedEventHandler> permissionRequested;
  std::unique_ptr<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  std::unique_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler> acceleratorKeyPressed;
  std::unique_ptr<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  std::unique_ptr<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  std::unique_ptr<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  std::unique_ptr<ICoreWebView2ProcessFailedEventHandler> processFailed;

  ComPtr<ICoreWebView2Environment> environment;
  std::unordered_map<CoreWebView2PermissionKind, CoreWebView2PermissionState> permissions;
  std::optional<CoreWebView2PermissionState> globalPermission;
};

std::unique_ptr<Chromium> NewChromium();

}  // namespace webview2::edge
