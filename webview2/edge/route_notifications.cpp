// A page's web notifications as the program's own: those of the app's pages
// shown from the window's notification-area icon, paced, and reported back
// to the page (show, click, close); every other origin's refused unshown.
// A runtime without ICoreWebView2_24 keeps showing them its own way.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "webview2/base/fnv1a.h"
#include "webview2/base/log.h"
#include "webview2/edge/route.h"
#include "webview2/host/notification_pacing.h"
#include "webview2/host/notification_text.h"

namespace webview2::edge {
namespace {

// Origins whose refusal was logged; past this many, none more is.
constexpr std::size_t kLoggedOrigins = 64;

std::u16string GetText(ICoreWebView2Notification* notification,
                       HRESULT (STDMETHODCALLTYPE ICoreWebView2Notification::*getter)(LPWSTR*)) {
  LPWSTR text = nullptr;
  const HRESULT got = (notification->*getter)(&text);
  std::u16string value;
  if (SUCCEEDED(got) && text != nullptr) value = reinterpret_cast<const char16_t*>(text);
  ::CoTaskMemFree(text);
  return value;
}

// The notifications of one browser, from arrival to their one close.
class Center final : public std::enable_shared_from_this<Center> {
 public:
  Center(std::shared_ptr<Chromium*> link, std::uint32_t gap_ms) : link_(std::move(link)), pacing_(gap_ms) {}
  ~Center() {
    if (NotificationArea* area = Area(); area != nullptr && pacing_.Shown()) area->HideBalloon();
  }

  HRESULT Received(Chromium& chromium, ICoreWebView2NotificationReceivedEventArgs* args) {
    // Handled before anything else: the runtime never shows it itself, and
    // Report* is allowed from here on.
    args->put_Handled(TRUE);
    const Result<std::string> origin = GetString(args, &ICoreWebView2NotificationReceivedEventArgs::get_SenderOrigin);
    const UrlPredicate* own = OwnPages(chromium.Options());
    if (origin.err || (own != nullptr && !Allows(*own, origin.value + "/"))) {
      Refused(origin.err ? std::string("(unreadable)") : origin.value);
      return S_OK;
    }
    const Result<ComPtr<ICoreWebView2Notification>> notification =
        GetInterface(args, &ICoreWebView2NotificationReceivedEventArgs::get_Notification);
    if (notification.err) return S_OK;
    const std::uint64_t id = next_id_++;
    Entry& entry = entries_.emplace_back();
    entry.id = id;
    entry.notification = notification.value;
    entry.title =
        BalloonText(GetText(entry.notification.Get(), &ICoreWebView2Notification::get_Title), kBalloonTitleUnits);
    entry.body =
        BalloonText(GetText(entry.notification.Get(), &ICoreWebView2Notification::get_Body), kBalloonBodyUnits);
    // The page's close(): the balloon goes if it is up, and the page hears
    // its close once.
    const std::weak_ptr<Center> weak = weak_from_this();
    const auto close_requested = MakeHandler<ICoreWebView2NotificationCloseRequestedEventHandler>(
        IID_ICoreWebView2NotificationCloseRequestedEventHandler, [weak, id](auto, auto) -> HRESULT {
          if (const auto center = weak.lock()) center->CloseRequested(id);
          return S_OK;
        });
    if (close_requested) {
      Register(entry.registrations, entry.notification, &ICoreWebView2Notification::add_CloseRequested,
               &ICoreWebView2Notification::remove_CloseRequested, close_requested);
    }
    Apply(pacing_.Arrive(id, Now()));
    return S_OK;
  }

  // The page has gone with its renderer: no notification of it is reported
  // on, and the balloon goes.
  void Abandon() noexcept {
    if (NotificationArea* area = Area(); area != nullptr && pacing_.Shown()) area->HideBalloon();
    pacing_.Forget();
    entries_.clear();
  }

 private:
  struct Entry {
    std::uint64_t id = 0;
    ComPtr<ICoreWebView2Notification> notification;
    std::u16string title;
    std::u16string body;
    std::vector<EventRegistration> registrations;
  };

  static std::uint64_t Now() noexcept { return ::GetTickCount64(); }

  // At most two notifications are kept (the one shown, the one waiting), so
  // a list is all the lookup needs.
  std::vector<Entry>::iterator Find(std::uint64_t id) {
    return std::find_if(entries_.begin(), entries_.end(), [id](const Entry& entry) { return entry.id == id; });
  }

  NotificationArea* Area() const noexcept {
    Chromium* chromium = *link_;
    if (chromium == nullptr || !chromium->Host().Notifications) return nullptr;
    return chromium->Host().Notifications();
  }

  void Refused(const std::string& origin) {
    std::uint64_t hash = kFnv1aOffsetBasis;
    for (const char c : origin) hash = Fnv1aStep(hash, static_cast<unsigned char>(c));
    if (logged_origins_.size() >= kLoggedOrigins ||
        std::find(logged_origins_.begin(), logged_origins_.end(), hash) != logged_origins_.end()) {
      return;
    }
    logged_origins_.push_back(hash);
    log::Println("A notification of " + origin + " was refused: not one of the app's pages", log::LineKind::PageCaused);
  }

  // Reports the close of `id` to its page, once, and forgets it.
  void Close(std::uint64_t id) {
    const auto found = Find(id);
    if (found == entries_.end()) return;
    const ComPtr<ICoreWebView2Notification> notification = found->notification;
    entries_.erase(found);
    notification->ReportClosed();
  }

  void Apply(const NotificationPacing::Step& step) {
    for (const std::uint64_t id : step.close) Close(id);
    NotificationArea* area = Area();
    if (step.show) {
      const auto found = Find(*step.show);
      if (found == entries_.end()) return;
      if (area != nullptr && !area->Listens()) Listen(*area);
      if (area == nullptr || !area->ShowBalloon(found->title, found->body)) {
        // Nowhere to show it: the page hears it closed, never shown.
        pacing_.End(*step.show);
        Close(*step.show);
      } else {
        const ComPtr<ICoreWebView2Notification> shown = found->notification;
        shown->ReportShown();
        area->AskForAttention();
      }
    }
    if (step.wake_at && area != nullptr) {
      const std::uint64_t now = Now();
      area->WakeAfter(static_cast<std::uint32_t>(*step.wake_at > now ? *step.wake_at - now : 0));
    }
  }

  void Listen(NotificationArea& area) {
    area.Listen([weak = weak_from_this()](NotificationArea::Event event) {
      if (const auto center = weak.lock()) center->Heard(event);
    });
  }

  void Heard(NotificationArea::Event event) {
    using Event = NotificationArea::Event;
    const std::optional<std::uint64_t> shown = pacing_.Shown();
    switch (event) {
      case Event::Wake: Apply(pacing_.Wake(Now())); return;
      case Event::BalloonClicked:
        if (shown) {
          if (const auto found = Find(*shown); found != entries_.end()) {
            const ComPtr<ICoreWebView2Notification> clicked = found->notification;
            clicked->ReportClicked();
          }
        }
        BringForward();
        // The balloon is gone with the click.
        if (shown && pacing_.End(*shown)) Close(*shown);
        return;
      case Event::BalloonEnded:
        if (shown && pacing_.End(*shown)) Close(*shown);
        return;
      case Event::IconClicked: BringForward(); return;
    }
  }

  void CloseRequested(std::uint64_t id) {
    const bool was_shown = pacing_.Shown() == id;
    if (!pacing_.End(id)) return;
    if (NotificationArea* area = Area(); was_shown && area != nullptr) area->HideBalloon();
    Close(id);
  }

  void BringForward() noexcept {
    if (NotificationArea* area = Area()) area->BringForward();
    if (Chromium* chromium = *link_) chromium->Focus();
  }

  std::shared_ptr<Chromium*> link_;
  NotificationPacing pacing_;
  std::vector<Entry> entries_;
  std::uint64_t next_id_ = 1;
  // The origins whose refusal was logged, by their hash.
  std::vector<std::uint64_t> logged_origins_;
};

}  // namespace

Route NotificationsRoute(const RouteSite& site) {
  Route route;
  const auto& chosen = site.chromium.Options().PageNotifications;
  if (!chosen) return route;
  ComPtr<ICoreWebView2_24> webview24;
  if (FAILED(site.webview->QueryInterface(IID_ICoreWebView2_24, reinterpret_cast<void**>(webview24.GetAddressOf()))) ||
      !webview24) {
    return route;  // an older runtime shows them its own way
  }
  const auto center = std::make_shared<Center>(site.link, chosen->GapMs);
  route.On(site, webview24, &ICoreWebView2_24::add_NotificationReceived, &ICoreWebView2_24::remove_NotificationReceived,
           IID_ICoreWebView2NotificationReceivedEventHandler, "NotificationReceived",
           [center](Chromium& chromium, ICoreWebView2*, ICoreWebView2NotificationReceivedEventArgs* args) {
             return center->Received(chromium, args);
           });
  route.On(site, site.webview, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
           IID_ICoreWebView2ProcessFailedEventHandler, "ProcessFailed",
           [center](Chromium&, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
             const Result<COREWEBVIEW2_PROCESS_FAILED_KIND> kind =
                 GetValue(args, &ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind);
             if (kind.err || kind.value == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
                 kind.value == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
               center->Abandon();
             }
             return S_OK;
           });
  return route;
}

}  // namespace webview2::edge
