// When the browser's processes fail: the page again after its renderer
// exited, a new browser in the same window after the browser process exited.

#include "webview2/base/log.h"
#include "webview2/edge/chromium.h"
#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

// Whether another recovery fits into the last minute's `limit`; counts it when it does.
bool WithinLimit(std::deque<std::uint64_t>& times, int limit) {
  const std::uint64_t now = ::GetTickCount64();
  while (!times.empty() && now - times.front() >= 60000) times.pop_front();
  if (static_cast<int>(times.size()) >= limit) return false;
  times.push_back(now);
  return true;
}

}  // namespace

void Chromium::ReloadAfterRendererExit() {
  if (!webview_ || state_ == State::Restarting) {
    log::Println("Warning: the page's renderer exited before the browser was ready");
    return;
  }
  if (!WithinLimit(reloads_, kReloadsPerMinute)) {
    log::Println("Warning: the page's renderer exited again; its error page stays");
    return;
  }
  // The own content is no page to reload: a reload would start a navigation
  // that is not its own.
  if (OwnContentShown()) {
    log::Println("Warning: the page's renderer exited; showing the program's page again");
    ShowOwnContent({});
    return;
  }
  log::Println("Warning: the page's renderer exited; reloading the page");
  webview_->Reload();
}

void Chromium::BrowserExited() {
  if (state_ == State::Restarting) {
    log::Println("Warning: the browser process exited again while a new one was starting");
    return;
  }
  // The old browser is closed and answers nothing any more: calls made until
  // the new one is ready wait, as during start-up.
  state_ = State::Restarting;
  // The page goes with the browser: replies to its calls, held or on their
  // way, are dropped.
  ++document_;
  // So does its fullscreen: no page is left to ask for it, nor to leave it
  // (Esc is the page's), and the new browser's page has not asked. The window
  // gets its frame, placement and size limits back now; the browser is not
  // fitted to it until the new one is there.
  if (options_.PageFullScreen && host_.PageFullScreen) host_.PageFullScreen(false);
  // Its objects are released, and the new browser asked for, outside the
  // event that the old one is still delivering. Never inside it: when the
  // work cannot be queued, the browser ends here instead.
  bool queued = false;
  try {
    queued = host_.RunLater && host_.RunLater([link = link_] {
      if (Chromium* target = *link) target->RestartBrowser();
    });
  } catch (...) {
  }
  if (!queued) {
    Fail(Error("The browser process exited and a new one could not be started",
               Error("the restart could not be queued on the window thread")));
  }
}

void Chromium::RestartBrowser() {
  if (state_ != State::Restarting) return;
  if (!WithinLimit(restarts_, kRestartsPerMinute)) {
    Fail(Error("The browser process keeps exiting; giving up"));
    return;
  }
  log::Println("Warning: the browser process exited; starting a new one");
  // The closed browser has let go of our handlers: they are not removed.
  for (Route& route : routes_) route.Forget();
  routes_.clear();
  webview_ = nullptr;
  controller_ = nullptr;
  environment_ = nullptr;
  if (Error e = RequestEnvironment()) Fail(Error("The browser process exited and a new one could not be started", e));
}

void Chromium::FinishRestart() {
  for (const std::wstring& script : document_scripts_) {
    webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);
  }
  state_ = State::Ready;
  Resize();
  if (last_allowed_url_) webview_->Navigate(last_allowed_url_->c_str());
  ApplyHeld();
}

}  // namespace webview2::edge
