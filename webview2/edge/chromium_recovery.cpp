// When the browser's processes fail: the page again after its renderer
// exited, a new browser in the same window after the browser process exited.

#include "webview2/edge/chromium.h"
#include "webview2/log.h"

namespace webview2::edge {

bool Chromium::WithinLimit(std::deque<std::uint64_t>& times, int limit) {
  const std::uint64_t now = ::GetTickCount64();
  while (!times.empty() && now - times.front() >= 60000) times.pop_front();
  if (static_cast<int>(times.size()) >= limit) return false;
  times.push_back(now);
  return true;
}

HRESULT Chromium::ProcessFailed(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) noexcept {
  const Result<COREWEBVIEW2_PROCESS_FAILED_KIND> kind =
      GetValue(args, &ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind);
  if (kind.err) {
    log::Println("Warning: a browser process failed: " + kind.err.message());
    return S_OK;
  }
  switch (kind.value) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      BrowserExited();
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      ReloadAfterRendererExit();
      break;
    default:
      // The runtime brings these back itself, or they touch no page of ours.
      log::Println("Warning: a browser process failed (kind " +
                   std::to_string(static_cast<std::uint32_t>(kind.value)) + ")");
      break;
  }
  return S_OK;
}

void Chromium::ReloadAfterRendererExit() {
  if (!webview || restarting) {
    log::Println("Warning: the page's renderer exited before the browser was ready");
    return;
  }
  if (!WithinLimit(reloads, kReloadsPerMinute)) {
    log::Println("Warning: the page's renderer exited again; its error page stays");
    return;
  }
  log::Println("Warning: the page's renderer exited; reloading the page");
  webview->Reload();
}

void Chromium::BrowserExited() {
  if (restarting) {
    log::Println("Warning: the browser process exited again while a new one was starting");
    return;
  }
  // The old browser is closed and answers nothing any more: calls made until
  // the new one is ready wait, as during start-up.
  restarting = true;
  ready = false;
  // The page goes with the browser: replies to its calls, held or on their
  // way, are dropped.
  ++document;
  // Its objects are released, and the new browser asked for, outside the
  // event that the old one is still delivering.
  if (!posted.Post([this] { RestartBrowser(); })) RestartBrowser();
}

void Chromium::RestartBrowser() {
  if (!WithinLimit(restarts, kRestartsPerMinute)) {
    Fail(Error("The browser process keeps exiting; giving up"));
    return;
  }
  log::Println("Warning: the browser process exited; starting a new one");
  // The closed browser has let go of our handlers: they are not removed.
  inited.store(false);
  for (EventRegistration& registration : registrations) registration.Forget();
  registrations.clear();
  webview = nullptr;
  controller = nullptr;
  environment = nullptr;
  if (Error e = RequestEnvironment()) Fail(Error("The browser process exited and a new one could not be started", e));
}

void Chromium::FinishRestart() {
  restarting = false;
  for (const std::wstring& script : documentScripts) {
    webview->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);
  }
  Resize();
  if (lastAllowedUrl) webview->Navigate(lastAllowedUrl->c_str());
  ready = true;
  ApplyHeld();
}

}  // namespace webview2::edge
