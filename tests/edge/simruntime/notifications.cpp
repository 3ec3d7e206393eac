// Web notifications as the runtime raises them (ICoreWebView2_24), with its
// rules for what the host reports back.

#include "sim.h"

namespace sim {

using Microsoft::WRL::ComPtr;

namespace {
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE): a report out of order.
constexpr HRESULT kInvalidState = static_cast<HRESULT>(0x8007139F);
}  // namespace

// Handlers for this event are kept on the notification itself, not in the session's per-event
// lists, but tokens come from the session's one counter, so no two registrations in a session
// share a token.
HRESULT Notification::add_CloseRequested(ICoreWebView2NotificationCloseRequestedEventHandler* handler,
                                         EventRegistrationToken* token) {
  SIM_CALL("add_CloseRequested");
  call.Line()["handler"] = handler != nullptr;
  if (handler == nullptr || token == nullptr) return call.Return(E_POINTER);
  // Tested before the counter moves: a failed registration uses up no token, writes none and keeps
  // no handler.
  if (call.Fails()) return call.Return(E_FAIL);
  token->value = session().next_token++;
  close_handlers.emplace_back(token->value, ComPtr<IUnknown>(handler));
  call.Line()["token"] = token->value;
  return call.Return(S_OK);
}

// An unknown token still gives S_OK; only "found" in the trace tells the two cases apart.
HRESULT Notification::remove_CloseRequested(EventRegistrationToken token) {
  SIM_CALL("remove_CloseRequested");
  call.Line()["token"] = token.value;
  bool found = false;
  for (auto it = close_handlers.begin(); it != close_handlers.end(); ++it) {
    if (it->first != token.value) continue;
    // Moved out first, so the handler is released at the end of this block, when the list is
    // already consistent. The iterator is invalid after the erase, hence the break.
    const auto removed = std::move(*it);
    close_handlers.erase(it);
    found = true;
    break;
  }
  call.Line()["found"] = found;
  return call.Return(S_OK);
}

// The gate the three reports share. `count` is the caller's own counter and moves only when the
// report is accepted. Example: ReportClicked on a handled notification that was not yet reported
// shown has needs_shown true and shown false, so it gets kInvalidState and clicked_reports stays
// 0.
HRESULT Notification::Report(const char* method, bool needs_shown, int& count) {
  SIM_CALL(method);
  call.Line()["notification"] = id();
  // Tested first and marked in the trace, because the HRESULT is the same as for a report out of
  // order.
  if (dead) {
    call.Line()["dead"] = true;
    return call.Return(kInvalidState);
  }
  if (handled == FALSE || (needs_shown && !shown)) return call.Return(kInvalidState);
  ++count;
  call.Line()["count"] = count;
  return call.Return(S_OK);
}

// An accepted report sets `shown`, which is what lets ReportClicked through afterwards. A refused
// one changes neither the flag nor the visible text.
HRESULT Notification::ReportShown() {
  const HRESULT hr = Report("ReportShown", false, shown_reports);
  if (SUCCEEDED(hr)) {
    shown = true;
    session().Show("notification shown: " + title);
  }
  return hr;
}
HRESULT Notification::ReportClicked() {
  return Report("ReportClicked", true, clicked_reports);
}
// Needs the notification handled but not shown, so a host may report it closed without having
// displayed it.
HRESULT Notification::ReportClosed() {
  return Report("ReportClosed", false, closed_reports);
}
HRESULT Notification::get_Body(LPWSTR* value) {
  return GetString(*this, "get_Body", body, value);
}
HRESULT Notification::get_Title(LPWSTR* value) {
  return GetString(*this, "get_Title", title, value);
}
HRESULT Notification::get_Tag(LPWSTR* value) {
  return GetString(*this, "get_Tag", tag, value);
}

void Notification::RaiseCloseRequested() {
  // A copy: a handler may remove itself while it runs.
  const auto registered = close_handlers;
  // The copy also holds a reference on each handler: one removed during the loop is still invoked
  // in this pass, one added waits for the next.
  for (const auto& [token, handler] : registered) {
    const HRESULT hr =
        static_cast<ICoreWebView2NotificationCloseRequestedEventHandler*>(handler.Get())->Invoke(this, nullptr);
    // A handler's failure is only traced; the remaining handlers still run.
    session().Trace(
        {{"type", "invoked"}, {"handler", "CloseRequested"}, {"result", HexWord(static_cast<std::uint32_t>(hr))}});
  }
}

HRESULT NotificationArgs::get_SenderOrigin(LPWSTR* value) {
  return GetString(*this, "get_SenderOrigin", origin, value);
}
HRESULT NotificationArgs::get_Notification(ICoreWebView2Notification** value) {
  SIM_CALL("get_Notification");
  if (value == nullptr) return call.Return(E_POINTER);
  // The caller gets a reference of its own, so the notification can outlive these arguments.
  notification->AddRef();
  *value = notification.get();
  call.Line()["notification"] = notification->id();
  return call.Return(S_OK);
}
// Stored on the notification, not on the arguments, because Report and RaiseNotification read it
// there.
HRESULT NotificationArgs::put_Handled(BOOL value) {
  return PutValue(*this, "put_Handled", value, &notification->handled);
}
HRESULT NotificationArgs::get_Handled(BOOL* value) {
  return GetValue(*this, "get_Handled", notification->handled, value);
}

namespace {

// The origin of the page shown: scheme and host of its URL.
std::string OriginOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t end = url.find('/', scheme + 3);
  return end == std::string::npos ? url : url.substr(0, end);
}

}  // namespace

void RaiseNotification(Session& session, const Json& event) {
  Ref<Notification> notification = Make<Notification>(session);
  notification->title = event.value("title", std::string());
  notification->body = event.value("body", std::string());
  notification->tag = event.value("tag", std::string());
  Ref<NotificationArgs> args = Make<NotificationArgs>(session, notification);
  args->origin = event.contains("origin") ? event["origin"].get<std::string>() : OriginOf(session.current_url);
  // Kept before any handler runs: the position in this list is the index a later close event uses.
  session.notifications.push_back(notification);
  session.Trace({{"type", "event"},
                 {"name", "NotificationReceived"},
                 {"notification", notification->id()},
                 {"origin", args->origin},
                 {"title", notification->title}});
  Raise<ICoreWebView2NotificationReceivedEventHandler>(session, "NotificationReceived", session.core.get(), args.get());
  // Read only after the handlers have returned, so a put_Handled made inside one decides the
  // outcome traced here.
  const bool handled = notification->handled != FALSE;
  // Not handled: the runtime's own notification UI shows it.
  session.Trace({{"type", "outcome"},
                 {"event", "NotificationReceived"},
                 {"notification", notification->id()},
                 {"handled", handled},
                 {"defaultUI", !handled}});
}

void RaiseNotificationClose(Session& session, const Json& event) {
  // The page's close() of its n-th notification (from 0; default the last).
  if (session.notifications.empty()) return;
  // With three notifications the default is 2 and an index of 3 is ignored. The empty test above
  // keeps size() - 1 from wrapping round.
  const std::size_t index = event.value("index", session.notifications.size() - 1);
  if (index >= session.notifications.size()) return;
  Ref<Notification> notification = session.notifications[index];
  session.Trace({{"type", "event"}, {"name", "CloseRequested"}, {"notification", notification->id()}});
  notification->RaiseCloseRequested();
}

// Only marks them. The objects stay in the list, so indexes do not shift and the host's pointers
// stay valid, while each later report is refused.
void EndPageNotifications(Session& session) {
  for (const Ref<Notification>& notification : session.notifications) notification->dead = true;
}

}  // namespace sim
