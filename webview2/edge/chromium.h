#pragma once

// The browser embedding as the host sees it: creates the WebView2 runtime's
// environment and controller inside the host window, forwards navigation,
// script, sizing and focus, and routes the runtime's events to the host's
// callbacks and the shell's policy. Everything runs on the window thread.
//
// chromium.cpp: start-up, the calls held until the browser is ready, the
// operations; chromium_events.cpp: the event routes; chromium_recovery.cpp:
// what happens when the browser's processes fail.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/browser.h"
#include "webview2/edge/event_registration.h"
#include "webview2/edge/handler.h"
#include "webview2/edge/hresult.h"
#include "webview2/edge/posted_work.h"
#include "webview2/error.h"

namespace webview2::edge {

// How often within a minute a failed process is brought back before the
// failure is left to show: a page that kills its renderer as it loads, or a
// browser that dies as it starts, would otherwise loop for ever.
inline constexpr int kReloadsPerMinute = 3;
inline constexpr int kRestartsPerMinute = 3;

// The opaque colour 0xRRGGBB.
constexpr COREWEBVIEW2_COLOR OpaqueColor(std::uint32_t rgb) noexcept {
  return {255, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)};
}

class Chromium final : public webview2::browser {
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
  // Hears a refused top-level navigation or new-window request that the user
  // started (and, a navigation, no redirect), after the event has returned.
  std::function<void(std::string_view)> RefusedByUserCallback;
  std::function<bool(UINT virtualKey)> AcceleratorKeyCallback;
  std::function<void(ICoreWebView2WebResourceRequest*, ICoreWebView2WebResourceRequestedEventArgs*)>
      WebResourceRequestedCallback;
  std::function<void(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)>
      NavigationCompletedCallback;
  // What the browser paints where a page has no background of its own, and
  // before the first page draws; unset: the runtime's own (white).
  std::optional<COREWEBVIEW2_COLOR> DefaultBackgroundColor;
  // Context menus stay off through ConfigureSettings; when this is set and the
  // runtime can filter them, they are switched on once the filter is in
  // place, showing only the items IsEditingMenuItem keeps.
  bool EditingContextMenusOnly = false;
  // Applied to every new browser's settings, the first and any that replaces
  // a failed one; an error ends the browser (see Failure).
  std::function<Error(ICoreWebView2Settings&)> ConfigureSettings;

  // Whether a context menu item, by its runtime name (ICoreWebView2ContextMenuItem::get_Name), edits text.
  static bool IsEditingMenuItem(std::string_view name) noexcept;

  // The answer to permission requests of `kind` from the app's own origins.
  void SetPermission(COREWEBVIEW2_PERMISSION_KIND kind, COREWEBVIEW2_PERMISSION_STATE state);
  // The browser's settings; an error before the browser is ready.
  Result<ComPtr<ICoreWebView2Settings>> GetSettings() const;

  // Whether Embed's wait ended with a quit message: because the window was
  // closed during start-up (ClosedDuringStartup), or because someone asked the
  // loop to end (Terminate from another thread, say). Embed then returned
  // without a browser and posted the quit message again, with its exit code,
  // for the host's own loop.
  bool QuitDuringStartup() const noexcept { return quitDuringStartup; }
  bool ClosedDuringStartup() const noexcept { return closedDuringStartup; }

  // browser
  Error Embed(HWND window) override;
  Error Failure() const override { return failure; }
  void Eval(std::string_view script) override;
  std::uint64_t Document() const override { return document; }
  void EvalInDocument(std::string_view script, std::uint64_t in_document) override;
  void Focus() override;
  void Init(std::string_view script) override;
  void Navigate(std::string_view url) override;
  void NavigateToString(std::string_view html) override;
  Error NotifyParentWindowPositionChanged() override;
  void Resize() override;

 private:
  // A call that needs the browser, made before it was ready; the text is
  // already converted, so a bad one was refused when it was made.
  struct HeldCall {
    enum class Kind { Navigate, NavigateToString, Init, Eval } kind;
    std::wstring text;
    // A reply's document: the call is dropped once another one is shown.
    std::optional<std::uint64_t> document{};
  };

  // Where the handler objects find this object; cleared when it goes, so a
  // runtime that still holds a handler reaches nothing.
  struct Link {
    Chromium* target;
  };

  // A handler object whose Invoke runs `event` on this object while it lives.
  template <typename Interface, typename First, typename Second>
  ComPtr<Interface> Bound(HRESULT (Chromium::*event)(First, Second) noexcept) {
    return MakeHandler<Interface>([link = link_, event](First first, Second second) noexcept -> HRESULT {
      Chromium* target = link->target;
      // After a failure the loop is ending: nothing more is done for the runtime.
      if (target == nullptr || target->failure) return S_OK;
      return (target->*event)(first, second);
    });
  }

  // The completions and events.
  HRESULT EnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* created) noexcept;
  HRESULT ControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* created) noexcept;
  HRESULT MessageReceived(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) noexcept;
  HRESULT PermissionRequested(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) noexcept;
  HRESULT WebResourceRequested(ICoreWebView2* sender,
                               ICoreWebView2WebResourceRequestedEventArgs* args) noexcept;
  HRESULT AcceleratorKeyPressed(ICoreWebView2Controller* sender,
                                ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept;
  HRESULT NavigationStarting(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) noexcept;
  HRESULT NavigationCompleted(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) noexcept;
  HRESULT NewWindowRequested(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) noexcept;
  HRESULT ProcessFailed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) noexcept;
  HRESULT ContextMenuRequested(ICoreWebView2* sender, ICoreWebView2ContextMenuRequestedEventArgs* args) noexcept;

  void Apply(const HeldCall& call);
  void ApplyOrHold(HeldCall::Kind kind, std::wstring text, std::optional<std::uint64_t> document = {});
  // Converts `text` for the runtime and applies or holds the call; text that
  // cannot be converted is logged after `refused`, or, with no such line,
  // ends the browser (see Fail).
  void Queue(HeldCall::Kind kind, std::string_view text, const char* what, const char* refused,
             std::optional<std::uint64_t> in_document = {});
  // Runs the embedder's predicate; one that throws refuses (logged).
  static bool Allows(const std::function<bool(std::string_view)>& predicate, std::string_view uri) noexcept;
  // Hands the held calls to the browser, in the order they were made.
  void ApplyHeld();
  // Whether `uri` is one of the app's own: no navigation predicate, or it allows it.
  bool IsOwnOrigin(const Result<std::string>& uri) const;
  // Gives the new controller the host's background colour, when the runtime
  // is recent enough to take one.
  void ApplyBackgroundColor();
  // The event routes of the new browser, in the order the host relies on.
  void RegisterHandlers();
  // The filter first, then the menus on; a runtime without the filter, or a
  // step that fails, leaves them off.
  void EnableEditingContextMenus();
  void RememberAllowed(std::string_view uri);
  // Hands a refused request the user started to RefusedByUserCallback once
  // the runtime's event has returned: what it does (start another program)
  // may run a nested message loop, which the runtime does not support inside
  // its callbacks.
  void ReportRefusedByUser(const std::string& uri) noexcept;
  // Asks the loader for an environment in `hwnd`; the loader's refusal, as the
  // line that reports it, when it refuses.
  Error RequestEnvironment();
  // The browser cannot go on: the first such error is kept, and the host's
  // loop (or Embed's wait) ends with it. Nothing is called from here on.
  void Fail(Error error) noexcept;
  // A renderer of the main frame ended: the page again, within the limit.
  void ReloadAfterRendererExit();
  // The browser process ended: calls wait from now on, and the new browser
  // is asked for once the event has returned.
  void BrowserExited();
  // A new browser in the same window.
  void RestartBrowser();
  // The new browser after a restart gets what the old one had.
  void FinishRestart();
  // Whether another recovery fits into the last minute's `limit`; counts it when it does.
  static bool WithinLimit(std::deque<std::uint64_t>& times, int limit);
  // The profile folder Embed passes to the runtime, or why there is none.
  Result<std::wstring> DataFolder() const;
  void ControllerFailed(HRESULT code) noexcept;
  // Runs ConfigureSettings on the new browser's settings.
  Error ApplySettings();

  std::shared_ptr<Link> link_;
  HWND hwnd = nullptr;
  bool focusOnInit = false;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webview;
  std::vector<EventRegistration> registrations;
  std::atomic<bool> inited{false};
  std::uint64_t document = 0;
  // Embed has gone through its wait and installed the page bridge: calls go
  // to the browser directly from then on.
  bool ready = false;
  // Embed gave up waiting; completions that arrive later change nothing.
  bool abandoned = false;
  bool quitDuringStartup = false;
  bool closedDuringStartup = false;
  // Embed is waiting for the runtime: a failure ends the wait, not the loop.
  bool waiting = false;
  Error failure;
  std::vector<HeldCall> held;
  // Every document script the browser was given, the page bridge first: a
  // browser that replaces a failed one gets them again.
  std::vector<std::wstring> documentScripts;
  // The last top-level navigation that was allowed: where a new browser goes.
  std::optional<std::wstring> lastAllowedUrl;
  // A new browser is on its way after the old one's process ended.
  bool restarting = false;
  std::deque<std::uint64_t> reloads;
  std::deque<std::uint64_t> restarts;
  // Runs the restart after the failure's event has returned.
  PostedWork posted;

  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> envCompleted;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controllerCompleted;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> permissionRequested;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler> acceleratorKeyPressed;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> processFailed;
  ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> contextMenuRequested;

  std::map<COREWEBVIEW2_PERMISSION_KIND, COREWEBVIEW2_PERMISSION_STATE> permissions;
  std::optional<COREWEBVIEW2_PERMISSION_STATE> globalPermission;
};

std::unique_ptr<Chromium> NewChromium();

}  // namespace webview2::edge
