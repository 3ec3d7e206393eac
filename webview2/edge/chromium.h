#pragma once

// The browser embedding's lifecycle: creates the WebView2 runtime's
// environment and controller inside the host window, holds the calls made
// before the browser is ready, and brings a new browser up when the old one's
// process ends. What the runtime's events do lives in the routes (route.h,
// routes.cpp), one unit each. Everything runs on the window thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/base/error.h"
#include "webview2/edge/hresult.h"
#include "webview2/host/browser.h"
#include "webview2/host/notification_area.h"
#include "webview2/webview.h"

namespace webview2::edge {

// How often within a minute a failed process is brought back before the
// failure is left to show: a page that kills its renderer as it loads, or a
// browser that dies as it starts, would otherwise loop for ever.
inline constexpr int kReloadsPerMinute = 3;
inline constexpr int kRestartsPerMinute = 3;

// What the embedding needs from the host it sits in, besides its options.
class Route;

struct HostLink {
  // Hears each message that one of the app's own pages posted.
  std::function<void(std::string_view message)> PageMessage;
  // The page shows an element fullscreen, or no longer: the window follows at
  // once, inside the runtime's event (it calls back only to fit the browser).
  std::function<void(bool full_screen)> PageFullScreen;
  // Runs `work` on the window thread once the runtime's callback on the stack
  // (if any) has returned; false when it cannot be queued, and then it never
  // runs.
  std::function<bool(std::function<void()> work)> RunLater;
  // The window's notification-area icon; null (or empty) when there is none.
  std::function<NotificationArea*()> Notifications;
};

class Chromium final : public webview2::browser {
 public:
  // Where the embedding stands; each state allows what its comment says.
  enum class State {
    Created,     // calls are held until Embed's wait ends
    Waiting,     // Embed waits for the runtime: a failure ends the wait
    Ready,       // calls go to the browser
    Restarting,  // the browser process ended: calls are held for the new one
    Abandoned,   // Embed's wait ended without a browser: late completions change nothing
    Failed,      // the browser cannot go on: nothing more is asked of it
  };

  Chromium(HostOptions options, HostLink host);
  ~Chromium() override;
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  const HostOptions& Options() const noexcept { return options_; }
  const HostLink& Host() const noexcept { return host_; }
  State CurrentState() const noexcept { return state_; }

  // Whether Embed's wait ended with a quit message: because the window was
  // closed during start-up (ClosedDuringStartup), or because someone asked the
  // loop to end (Terminate from another thread, say). Embed then returned
  // without a browser and posted the quit message again, with its exit code,
  // for the host's own loop.
  bool QuitDuringStartup() const noexcept { return quit_during_startup_; }
  bool ClosedDuringStartup() const noexcept { return closed_during_startup_; }

  // The browser's settings; an error before the browser is ready.
  Result<ComPtr<ICoreWebView2Settings>> GetSettings() const;

  // browser
  Error Embed(HWND window) override;
  Error Failure() const override { return failure_; }
  void Eval(std::string_view script) override;
  std::uint64_t Document() const override { return document_; }
  void EvalInDocument(std::string_view script, std::uint64_t in_document) override;
  void Focus() override;
  void Init(std::string_view script) override;
  void Navigate(std::string_view url) override;
  void NavigateToString(std::string_view html) override;
  Error NotifyParentWindowPositionChanged() override;
  void Resize() override;
  void SetVisible(bool visible) override;
  // The browser's own address of its page (same-document moves included)
  // while it is ready; otherwise the last navigation allowed.
  std::string Url() const override;

  // For the routes.
  // A top-level navigation to `uri` goes ahead: a browser that replaces a
  // failed one goes there.
  void RememberAllowedNavigation(std::string_view uri);
  // The zoom the browser keeps as its default: the embedder's to begin with,
  // then the user's last.
  double Zoom() const noexcept override { return zoom_; }
  void RememberZoom(double zoom) noexcept { zoom_ = zoom; }
  // A new document has replaced the page: replies to the old one go nowhere.
  void DocumentCommitted() noexcept { ++document_; }
  // The browser cannot go on: the first such error is kept, and the host's
  // loop (or Embed's wait) ends with it. Nothing is called from here on.
  void Fail(Error error) noexcept;
  // A renderer of the main frame ended: the page again, within the limit.
  void ReloadAfterRendererExit();
  // The browser process ended: calls wait from now on, and the new browser
  // is asked for once the event has returned.
  void BrowserExited();

  // The program's own document (chromium_own_content.cpp): shown by a route
  // with NavigateToString, and no app page while it is shown: no message of
  // its document reaches the bridge, no permission is granted to it. Only the
  // navigation that ShowOwnContent starts is its own; a page's navigation to
  // the same address is a page's, judged by the policy as any other.
  void ShowOwnContent(std::string_view html);
  // From NavigationStarting, before the policy: true for the one navigation
  // ShowOwnContent started, which goes ahead.
  bool TakeOwnNavigation(ICoreWebView2NavigationStartingEventArgs* args);
  // From ContentLoading, after DocumentCommitted.
  void OwnContentCommitted(ICoreWebView2ContentLoadingEventArgs* args);
  // The navigation with this id is the own content's.
  bool IsOwnNavigation(std::uint64_t navigation_id) const noexcept {
    return own_navigation_ && *own_navigation_ == navigation_id;
  }
  bool OwnContentShown() const noexcept { return own_document_ && *own_document_ == document_; }
  HWND HostWindow() const noexcept { return hwnd_; }

 private:
  // A call that needs the browser, made before it was ready; the text is
  // already converted, so a bad one was refused when it was made.
  struct HeldCall {
    enum class Kind { Navigate, NavigateToString, Init, Eval } kind;
    std::wstring text;
    // A reply's document: the call is dropped once another one is shown.
    std::optional<std::uint64_t> document{};
  };

  void Apply(const HeldCall& call);
  // Converts `text` for the runtime and applies or holds the call; text that
  // cannot be converted is logged after `refused`, or, with no such line,
  // ends the browser (see Fail).
  void Queue(HeldCall::Kind kind, std::string_view text, const char* what, const char* refused,
             std::optional<std::uint64_t> in_document = {});
  // Hands the held calls to the browser, in the order they were made.
  void ApplyHeld();
  // Asks the loader for an environment in the window; the loader's refusal,
  // as the line that reports it, when it refuses.
  Error RequestEnvironment();
  HRESULT EnvironmentCompleted(HRESULT result, ICoreWebView2Environment* created) noexcept;
  HRESULT ControllerCompleted(HRESULT result, ICoreWebView2Controller* created) noexcept;
  // Asks the environment for a controller in the window, with the window's
  // background colour where the runtime takes one at creation; the
  // request's HRESULT.
  HRESULT RequestController(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed);
  void ControllerFailed(HRESULT code) noexcept;
  // Gives the new controller the window's background colour, when the
  // runtime is recent enough to take one and it was not given at creation.
  void ApplyBackgroundColor();
  // Tells the controller whether it is shown, as last asked.
  void ApplyVisibility();
  // Developer tools, the runtime's own context menus and the status bar
  // follow debug mode.
  Error ApplySettings();
  // A new browser in the same window.
  void RestartBrowser();
  // The new browser after a restart gets what the old one had.
  void FinishRestart();
  // Whether calls go to the browser now rather than waiting for one.
  bool Live() const noexcept { return state_ == State::Ready; }

  // Where the handler objects find this object; cleared when it goes, so a
  // runtime that still holds a handler reaches nothing.
  std::shared_ptr<Chromium*> link_;
  const HostOptions options_;
  const HostLink host_;
  State state_ = State::Created;
  HWND hwnd_ = nullptr;
  bool focus_on_ready_ = false;
  bool visible_ = true;
  double zoom_ = 1.0;
  bool quit_during_startup_ = false;
  bool closed_during_startup_ = false;
  // The controller asked for last was asked for with the background colour.
  bool background_given_at_creation_ = false;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  // The routes registered with the browser of now.
  std::vector<Route> routes_;
  std::uint64_t document_ = 0;
  Error failure_;
  std::vector<HeldCall> held_;
  // Every document script the browser was given, the page bridge first: a
  // browser that replaces a failed one gets them again.
  std::vector<std::wstring> document_scripts_;
  // The last top-level navigation that was allowed: where a new browser goes.
  std::optional<std::wstring> last_allowed_url_;
  // The own content: its text, whether its navigation has yet to start, that
  // navigation's id, and the document it became.
  std::wstring own_html_;
  bool own_navigation_pending_ = false;
  std::optional<std::uint64_t> own_navigation_;
  std::optional<std::uint64_t> own_document_;
  std::deque<std::uint64_t> reloads_;
  std::deque<std::uint64_t> restarts_;
};

}  // namespace webview2::edge
