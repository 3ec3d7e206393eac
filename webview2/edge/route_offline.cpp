// An app page that cannot be reached: the program's own page instead of the
// browser's, tries again until the page answers, then the page itself.
//
// The page is the program's own content (Chromium::ShowOwnContent), so no
// page can open it and none of its messages reaches the bridge. Its button
// speaks to this route only, with a word made afresh for each showing: a
// message without that word, or from any other document, does nothing.

// rand_s: the C runtime's face of the system's generator.
#define _CRT_RAND_S
#include <cstdlib>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "webview2/base/log.h"
#include "webview2/edge/network_watch.h"
#include "webview2/edge/route.h"
#include "webview2/offline/offline_page.h"
#include "webview2/offline/retry_schedule.h"

namespace webview2::edge {
namespace {

enum class Failure { None, Network, Certificate };

// Failures on the way to the server. A cancelled navigation (by the policy,
// the user, or the next one), a redirect or a server's odd answer is none.
Failure FailureOf(COREWEBVIEW2_WEB_ERROR_STATUS status) noexcept {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return Failure::Certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return Failure::Network;
    default: return Failure::None;
  }
}

// From the system's generator: a word no page can guess.
std::uint64_t RandomWord() noexcept {
  unsigned int high = 0;
  unsigned int low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) return ::GetTickCount64();
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::string RandomToken() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int word = 0; word < 2; ++word) {
    std::uint64_t bits = RandomWord();
    for (int i = 0; i < 16; ++i, bits >>= 4) token += kHex[bits & 15];
  }
  return token;
}

// What one browser's route knows of the outage: the page being tried, the
// waits, the word of the page shown now and the timer of the next try.
struct Outage : std::enable_shared_from_this<Outage> {
  explicit Outage(std::shared_ptr<Chromium*> chromium) : link(std::move(chromium)), schedule(RandomWord()) {}
  ~Outage() { CancelTimer(); }

  void CancelTimer() noexcept;
  void Arm(std::uint32_t wait_ms);
  void TryNow();
  // TryNow from the loop's queue, never inside a runtime callback (one that
  // pumps messages included); false when it cannot be queued.
  bool TryLater();
  void Failed(Chromium& chromium, std::string url, Failure failure);
  void Answered();

  std::shared_ptr<Chromium*> link;
  offline::RetrySchedule schedule;
  std::string url;  // empty: no outage
  // The last top-level navigation that started, not the program's own: where
  // the user was going when it fails.
  std::uint64_t started_id = 0;
  std::string started_uri;
  std::string token;
  UINT_PTR timer = 0;
  // While the outage lasts: Windows' word that the network is back.
  std::unique_ptr<NetworkWatch> network;
};

// Thread timers of the window thread, by id: a timer outlives no outage.
// There is one per browser, so a list does.
using TimerList = std::vector<std::pair<UINT_PTR, std::weak_ptr<Outage>>>;
TimerList& Timers() {
  static TimerList timers;
  return timers;
}

// The outage that armed timer `id`, taken off the list; null when none.
std::shared_ptr<Outage> TakeTimer(UINT_PTR id) {
  TimerList& timers = Timers();
  for (auto entry = timers.begin(); entry != timers.end(); ++entry) {
    if (entry->first != id) continue;
    std::shared_ptr<Outage> outage = entry->second.lock();
    timers.erase(entry);
    return outage;
  }
  return nullptr;
}

void CALLBACK TimerFired(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  const std::shared_ptr<Outage> outage = TakeTimer(id);
  if (!outage) return;
  outage->timer = 0;
  outage->TryLater();
}

bool Outage::TryLater() {
  Chromium* chromium = *link;
  if (chromium == nullptr || !chromium->Host().RunLater) return false;
  return chromium->Host().RunLater([weak = weak_from_this()] {
    if (const std::shared_ptr<Outage> target = weak.lock()) target->TryNow();
  });
}

void Outage::CancelTimer() noexcept {
  if (timer == 0) return;
  ::KillTimer(nullptr, timer);
  TakeTimer(timer);
  timer = 0;
}

void Outage::Arm(std::uint32_t wait_ms) {
  CancelTimer();
  timer = ::SetTimer(nullptr, 0, wait_ms, &TimerFired);
  if (timer == 0) {
    log::Println("Warning: the next try at the app's page could not be timed");
    return;
  }
  Timers().emplace_back(timer, weak_from_this());
}

void Outage::TryNow() {
  Chromium* chromium = *link;
  if (chromium == nullptr || url.empty() || chromium->CurrentState() != Chromium::State::Ready) return;
  const std::uint64_t now = ::GetTickCount64();
  const bool minimised = ::IsIconic(chromium->HostWindow()) != FALSE;
  if (const std::uint32_t hold = schedule.HoldFor(minimised, now)) {
    Arm(hold);
    return;
  }
  schedule.Tried(now);
  chromium->Navigate(url);
}

void Outage::Failed(Chromium& chromium, std::string failed_url, Failure failure) {
  const OfflinePage& words = *chromium.Options().Offline;
  if (url.empty()) {
    // The network back: a try at once, from the loop's queue.
    network = std::make_unique<NetworkWatch>([weak = weak_from_this()] {
      if (const std::shared_ptr<Outage> target = weak.lock()) target->TryLater();
    });
    log::Println(std::string("Warning: the app's page could not be reached") +
                 (failure == Failure::Certificate ? " (its certificate was refused)" : "") +
                 "; the program's page is shown until it answers");
  }
  url = std::move(failed_url);
  token = RandomToken();
  const std::uint32_t wait = schedule.AfterFailure();
  chromium.ShowOwnContent(
      offline::BuildPage(words, {failure == Failure::Certificate, offline::HostOf(url), (wait + 500) / 1000, token}));
  Arm(wait);
}

void Outage::Answered() {
  if (url.empty()) return;
  log::Println("The app's page answers again");
  url.clear();
  token.clear();
  schedule.Reset();
  CancelTimer();
  network.reset();
}

HRESULT NavigationStarting(const std::shared_ptr<Outage>& outage, Chromium& chromium, ICoreWebView2*,
                           ICoreWebView2NavigationStartingEventArgs* args) {
  const Result<UINT64> id = GetValue(args, &ICoreWebView2NavigationStartingEventArgs::get_NavigationId);
  if (id.err || chromium.IsOwnNavigation(id.value)) return S_OK;
  const Result<std::string> uri = GetString(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  outage->started_id = id.value;
  outage->started_uri = uri.err ? std::string() : uri.value;
  return S_OK;
}

HRESULT NavigationCompleted(const std::shared_ptr<Outage>& outage, Chromium& chromium, ICoreWebView2*,
                            ICoreWebView2NavigationCompletedEventArgs* args) {
  const Result<UINT64> id = GetValue(args, &ICoreWebView2NavigationCompletedEventArgs::get_NavigationId);
  if (id.err || chromium.IsOwnNavigation(id.value)) return S_OK;
  const Result<BOOL> success = GetValue(args, &ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess);
  if (success.err) return S_OK;
  if (success.value) {
    outage->Answered();
    return S_OK;
  }
  const Result<COREWEBVIEW2_WEB_ERROR_STATUS> status =
      GetValue(args, &ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus);
  const Failure failure = status.err ? Failure::None : FailureOf(status.value);
  if (failure == Failure::None) return S_OK;
  // The address the user was going to, as it started: what the runtime calls
  // the source by now differs between runtimes.
  if (id.value != outage->started_id || outage->started_uri.empty()) return S_OK;
  const std::string failed = outage->started_uri;
  const UrlPredicate& allowed = chromium.Options().NavigationAllowed;
  if (allowed && !Allows(allowed, failed)) return S_OK;
  const std::weak_ptr<Outage> weak = outage;
  const bool queued = chromium.Host().RunLater && chromium.Host().RunLater([weak, url = failed, failure] {
    const std::shared_ptr<Outage> target = weak.lock();
    Chromium* owner = target ? *target->link : nullptr;
    if (owner == nullptr) return;
    target->Failed(*owner, url, failure);
  });
  if (!queued) log::Println("Warning: the program's page could not be queued");
  return S_OK;
}

// The button's word, from the page shown now: the next try at once.
HRESULT MessageReceived(const std::shared_ptr<Outage>& outage, Chromium& chromium, ICoreWebView2*,
                        ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (!chromium.OwnContentShown() || outage->token.empty()) return S_OK;
  wchar_t* units = nullptr;
  args->TryGetWebMessageAsString(&units);
  const CoTaskString owned(units);
  if (units == nullptr || ToUtf8(units) != offline::RetryMessage(outage->token)) return S_OK;
  outage->CancelTimer();
  if (!outage->TryLater()) outage->Arm(0);
  return S_OK;
}

// Never waved through, never a way on offered: the navigation fails with a
// certificate status, and the program's page says so.
HRESULT CertificateError(Chromium&, ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
  return S_OK;
}

void RefuseCertificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
}

}  // namespace

Route OfflineRoute(const RouteSite& site) {
  Route route;
  if (!site.chromium.Options().Offline) return route;
  // Nothing of the browser's own error page shows, not even for a moment;
  // the runtime's blank stands until the program's page is there.
  const Result<ComPtr<ICoreWebView2Settings>> settings = site.chromium.GetSettings();
  if (settings.err || FAILED(settings.value->put_IsBuiltInErrorPageEnabled(FALSE))) {
    log::Println("Warning: the browser's own error page could not be switched off");
  }
  const auto outage = std::make_shared<Outage>(site.link);
  route.On(site, site.webview, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
           IID_ICoreWebView2NavigationStartingEventHandler, "NavigationStarting",
           [outage](Chromium& chromium, ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
             return NavigationStarting(outage, chromium, sender, args);
           });
  route.On(site, site.webview, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
           IID_ICoreWebView2NavigationCompletedEventHandler, "NavigationCompleted",
           [outage](Chromium& chromium, ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
             return NavigationCompleted(outage, chromium, sender, args);
           });
  route.On(site, site.webview, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
           IID_ICoreWebView2WebMessageReceivedEventHandler, "WebMessageReceived",
           [outage](Chromium& chromium, ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
             return MessageReceived(outage, chromium, sender, args);
           });
  // An older runtime without the event: the certificate failure still ends
  // the navigation, and with its own pages off it offers no way on.
  ComPtr<ICoreWebView2_14> webview14;
  if (SUCCEEDED(site.webview.As(&webview14)) && webview14) {
    route.On(site, webview14, &ICoreWebView2_14::add_ServerCertificateErrorDetected,
             &ICoreWebView2_14::remove_ServerCertificateErrorDetected,
             IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler, "ServerCertificateErrorDetected",
             &CertificateError, &RefuseCertificate);
  }
  return route;
}

}  // namespace webview2::edge
