// A page's web notifications as the runtime raises them (ICoreWebView2_24):
// the page's Notification API, written at every document's start, reaches
// the stand-in through a binding of its own; the permission is asked of the
// host (PermissionRequested), each notification is the host's to handle
// (NotificationReceived), and the host's reports reach the page as its
// events. A notification the host does not handle goes to the stand-in's own
// "default UI": a line in the trace, and the page hears it shown.

#include "standin.h"

namespace standin {

std::string NotificationShim(const std::string& binding, const std::string& dispatcher) {
  return "(() => {\n"
         "  const post = globalThis[" +
         ScriptString(binding) +
         "];\n"
         "  if (typeof post !== 'function') return;\n"
         "  const send = (message) => post(JSON.stringify(message));\n"
         "  const live = new Map();\n"
         "  const waiting = [];\n"
         "  let permission = 'default';\n"
         "  let next = 0;\n"
         "  const fire = (target, type) => {\n"
         "    const event = new Event(type);\n"
         "    const handler = target['on' + type];\n"
         "    if (typeof handler === 'function') handler.call(target, event);\n"
         "    target.dispatchEvent(event);\n"
         "  };\n"
         "  const text = (value) => value === undefined ? '' : String(value);\n"
         "  class Notification extends EventTarget {\n"
         "    #id; #title; #body; #tag;\n"
         "    constructor(title, options = {}) {\n"
         "      super();\n"
         "      if (arguments.length === 0) throw new TypeError(\"Failed to construct 'Notification': 1 argument "
         "required, but only 0 present.\");\n"
         "      const o = options ?? {};\n"
         "      this.#title = String(title); this.#body = text(o.body); this.#tag = text(o.tag);\n"
         "      this.onshow = null; this.onclick = null; this.onclose = null; this.onerror = null;\n"
         "      this.#id = ++next;\n"
         "      if (permission !== 'granted') { setTimeout(() => fire(this, 'error')); return; }\n"
         "      live.set(this.#id, this);\n"
         "      send({kind: 'show', id: this.#id, title: this.#title, body: this.#body, tag: this.#tag,\n"
         "            lang: text(o.lang), dir: text(o.dir), icon: text(o.icon), badge: text(o.badge),\n"
         "            image: text(o.image), silent: !!o.silent, requireInteraction: !!o.requireInteraction,\n"
         "            renotify: !!o.renotify, timestamp: Number(o.timestamp ?? Date.now())});\n"
         "    }\n"
         "    get title() { return this.#title; }\n"
         "    get body() { return this.#body; }\n"
         "    get tag() { return this.#tag; }\n"
         "    close() { if (live.has(this.#id)) send({kind: 'close', id: this.#id}); }\n"
         "    static get permission() { return permission; }\n"
         "    static requestPermission(callback) {\n"
         "      return new Promise((resolve) => {\n"
         "        waiting.push((state) => { if (typeof callback === 'function') callback(state); resolve(state); });\n"
         "        send({kind: 'permission', active: !!(navigator.userActivation && "
         "navigator.userActivation.isActive)});\n"
         "      });\n"
         "    }\n"
         "    static get maxActions() { return 0; }\n"
         "  }\n"
         "  Object.defineProperty(globalThis, 'Notification', {value: Notification, writable: true, configurable: "
         "true});\n"
         "  Object.defineProperty(globalThis, " +
         ScriptString(dispatcher) +
         ", {value: (message) => {\n"
         "    if (message.kind === 'permission') {\n"
         "      permission = message.state;\n"
         "      for (const answer of waiting.splice(0)) answer(permission);\n"
         "      return;\n"
         "    }\n"
         "    const target = live.get(message.id);\n"
         "    if (target === undefined) return;\n"
         "    if (message.kind === 'close') live.delete(message.id);\n"
         "    fire(target, message.kind);\n"
         "  }});\n"
         "})();\n";
}

namespace {

class NotificationObject final : public ComObject<ICoreWebView2Notification> {
 public:
  NotificationObject(std::shared_ptr<Browser> browser, std::shared_ptr<PageNotification> state)
      : browser_(std::move(browser)), state_(std::move(state)) {}

  HRESULT STDMETHODCALLTYPE add_CloseRequested(ICoreWebView2NotificationCloseRequestedEventHandler* handler,
                                               EventRegistrationToken* token) override {
    STANDIN_ADMIT(*browser_);
    if (token == nullptr) return E_POINTER;
    if (handler == nullptr) return E_INVALIDARG;
    token->value = browser_->next_token++;
    state_->close_handlers[token->value] = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_CloseRequested(EventRegistrationToken token) override {
    STANDIN_ADMIT(*browser_);
    state_->close_handlers.erase(token.value);
    return S_OK;
  }
  // The runtime's order: nothing before Handled, no click before it showed.
  HRESULT STDMETHODCALLTYPE ReportShown() override { return Report("show"); }
  HRESULT STDMETHODCALLTYPE ReportClicked() override { return Report("click"); }
  HRESULT STDMETHODCALLTYPE ReportClosed() override { return Report("close"); }

  HRESULT STDMETHODCALLTYPE get_Body(LPWSTR* value) override { return Text(value, state_->body); }
  HRESULT STDMETHODCALLTYPE get_Direction(COREWEBVIEW2_TEXT_DIRECTION_KIND* value) override {
    return Give(*browser_, state_->direction, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return Text(value, state_->language); }
  HRESULT STDMETHODCALLTYPE get_Tag(LPWSTR* value) override { return Text(value, state_->tag); }
  HRESULT STDMETHODCALLTYPE get_IconUri(LPWSTR* value) override { return Text(value, state_->icon); }
  HRESULT STDMETHODCALLTYPE get_Title(LPWSTR* value) override { return Text(value, state_->title); }
  HRESULT STDMETHODCALLTYPE get_BadgeUri(LPWSTR* value) override { return Text(value, state_->badge); }
  HRESULT STDMETHODCALLTYPE get_BodyImageUri(LPWSTR* value) override { return Text(value, state_->image); }
  HRESULT STDMETHODCALLTYPE get_ShouldRenotify(BOOL* value) override { return Flag(value, state_->renotify); }
  HRESULT STDMETHODCALLTYPE get_RequiresInteraction(BOOL* value) override {
    return Flag(value, state_->requires_interaction);
  }
  HRESULT STDMETHODCALLTYPE get_IsSilent(BOOL* value) override { return Flag(value, state_->silent); }
  HRESULT STDMETHODCALLTYPE get_Timestamp(double* value) override { return Give(*browser_, state_->timestamp, value); }
  // The page's shim takes no vibration pattern: always none.
  HRESULT STDMETHODCALLTYPE GetVibrationPattern(UINT32* count, UINT64** pattern) override {
    STANDIN_ADMIT(*browser_);
    if (count == nullptr || pattern == nullptr) return E_POINTER;
    *count = 0;
    *pattern = nullptr;
    return S_OK;
  }

 private:
  HRESULT Report(const char* event) {
    STANDIN_ADMIT(*browser_);
    const bool click = std::string(event) == "click";
    HRESULT hr = S_OK;
    if (!state_->handled || (click && !state_->shown)) hr = kInvalidState;
    browser_->Trace("!", std::string("notification ") + std::to_string(state_->id) + " report " + event + " -> " +
                             (hr == S_OK ? "ok" : "invalid state"));
    if (hr != S_OK) return hr;
    browser_->NotificationReport(*state_, event);
    return S_OK;
  }
  HRESULT Text(LPWSTR* value, const std::string& text) { return GiveText(*browser_, text, value); }
  HRESULT Flag(BOOL* value, bool flag) { return GiveFlag(*browser_, flag, value); }

  std::shared_ptr<Browser> browser_;
  std::shared_ptr<PageNotification> state_;
};

class NotificationArgs final : public ComObject<ICoreWebView2NotificationReceivedEventArgs> {
 public:
  NotificationArgs(std::shared_ptr<Browser> browser, std::shared_ptr<PageNotification> state,
                   ComPtr<ICoreWebView2Notification> notification, std::shared_ptr<Decision> decision)
      : browser_(std::move(browser)),
        state_(std::move(state)),
        notification_(std::move(notification)),
        decision_(std::move(decision)) {}
  HRESULT STDMETHODCALLTYPE get_SenderOrigin(LPWSTR* value) override {
    return GiveText(*browser_, state_->origin, value);
  }
  HRESULT STDMETHODCALLTYPE get_Notification(ICoreWebView2Notification** value) override {
    STANDIN_ADMIT(*browser_);
    if (value == nullptr) return E_POINTER;
    return notification_.CopyTo(value);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    STANDIN_ADMIT(*browser_);
    // Once the default UI has it, it stays the runtime's.
    if (decision_->decided) return kInvalidState;
    state_->handled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return GiveFlag(*browser_, state_->handled, value); }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return GiveDeferral(browser_, decision_, deferral);
  }

 private:
  std::shared_ptr<Browser> browser_;
  std::shared_ptr<PageNotification> state_;
  ComPtr<ICoreWebView2Notification> notification_;
  std::shared_ptr<Decision> decision_;
};

template <typename Handler>
std::vector<ComPtr<Handler>> Copy(const std::map<std::int64_t, ComPtr<Handler>>& handlers) {
  std::vector<ComPtr<Handler>> out;
  for (const auto& [token, handler] : handlers) out.push_back(handler);
  return out;
}

COREWEBVIEW2_TEXT_DIRECTION_KIND DirectionOf(const std::string& dir) {
  if (dir == "ltr") return COREWEBVIEW2_TEXT_DIRECTION_KIND_LEFT_TO_RIGHT;
  if (dir == "rtl") return COREWEBVIEW2_TEXT_DIRECTION_KIND_RIGHT_TO_LEFT;
  return COREWEBVIEW2_TEXT_DIRECTION_KIND_DEFAULT;
}

}  // namespace

ComPtr<ICoreWebView2Notification> NewNotification(std::shared_ptr<Browser> browser,
                                                  std::shared_ptr<PageNotification> state) {
  return Adopt<ICoreWebView2Notification>(new NotificationObject(std::move(browser), std::move(state)));
}

ComPtr<ICoreWebView2NotificationReceivedEventArgs> NewNotificationArgs(std::shared_ptr<Browser> browser,
                                                                       std::shared_ptr<PageNotification> state,
                                                                       ComPtr<ICoreWebView2Notification> notification,
                                                                       std::shared_ptr<Decision> decision) {
  return Adopt<ICoreWebView2NotificationReceivedEventArgs>(
      new NotificationArgs(std::move(browser), std::move(state), std::move(notification), std::move(decision)));
}

void Browser::NotificationCall(std::int64_t context, const Json& message) {
  if (!message.is_object()) return;
  const std::string kind = message.value("kind", "");
  const Json& id = message.value("id", Json());
  if (kind == "permission") {
    AskNotificationPermission(context, message.value("active", false));
  } else if (kind == "show" && id.is_number_integer()) {
    RaiseNotification(context, message);
  } else if (kind == "close" && id.is_number_integer()) {
    PageCloseNotification(context, id.get<std::int64_t>());
  }
}

void Browser::AskNotificationPermission(std::int64_t context, bool user_initiated) {
  auto found = contexts_.find(context);
  if (found == contexts_.end() || webview == nullptr || closed_) return;
  // Asked once per document: an answer given stands for it.
  if (found->second.permission != "default") {
    Dispatch(context, {{"kind", "permission"}, {"state", found->second.permission}});
    return;
  }
  auto state = std::make_shared<PermissionState>();
  // A frame asks with its own origin; the page with its address.
  state->uri =
      found->second.frame_id == target_id_ && found->second.is_default ? found->second.url : found->second.origin + "/";
  state->user_initiated = user_initiated;
  auto decision = std::make_shared<Decision>();
  decision->decide = [this, context, state] {
    auto still = contexts_.find(context);
    if (still == contexts_.end() || closed_) return;
    // DEFAULT would be the runtime's own prompt: headless has none, so the
    // page hears it dismissed and may ask again.
    const char* answer = state->state == COREWEBVIEW2_PERMISSION_STATE_ALLOW  ? "granted"
                         : state->state == COREWEBVIEW2_PERMISSION_STATE_DENY ? "denied"
                                                                              : "default";
    still->second.permission = answer;
    Trace("!", "notifications permission for " + state->uri + ": " + answer +
                   (state->saves_in_profile ? " (saved in the profile: not kept by the stand-in)" : ""));
    Dispatch(context, {{"kind", "permission"}, {"state", answer}});
  };
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2PermissionRequestedEventArgs> args = NewPermissionArgs(self.lock(), state, decision);
  for (const auto& handler : Copy(permission_requested.registered)) handler->Invoke(sender.Get(), args.Get());
  decision->handlers_done = true;
  decision->Check();
}

void Browser::RaiseNotification(std::int64_t context, const Json& message) {
  auto found = contexts_.find(context);
  // A page that had no permission from us does not get here: a message
  // forged past the shim is dropped as the runtime would drop it.
  if (found == contexts_.end() || found->second.permission != "granted" || webview == nullptr || closed_) return;
  auto state = std::make_shared<PageNotification>();
  state->id = next_notification_++;
  state->context = context;
  state->page_id = message["id"].get<std::int64_t>();
  state->origin = found->second.origin;
  auto text = [&message](const char* key) {
    const Json& value = message.value(key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  state->title = text("title");
  state->body = text("body");
  state->tag = text("tag");
  state->language = text("lang");
  state->direction = DirectionOf(text("dir"));
  state->icon = text("icon");
  state->badge = text("badge");
  state->image = text("image");
  state->silent = message.value("silent", false);
  state->requires_interaction = message.value("requireInteraction", false);
  state->renotify = message.value("renotify", false);
  const Json& timestamp = message.value("timestamp", Json());
  state->timestamp = timestamp.is_number() ? timestamp.get<double>() : 0;
  ComPtr<ICoreWebView2Notification> object = NewNotification(self.lock(), state);
  notifications_[state->id] = LiveNotification{state, object};
  Trace("!", "notification " + std::to_string(state->id) + " received from " + state->origin + ": " + state->title);
  auto decision = std::make_shared<Decision>();
  decision->decide = [this, state] {
    if (state->handled || state->gone || closed_) return;
    // The runtime's own UI shows it: here, a line in the trace and the
    // page's show.
    Trace("!", "notification " + std::to_string(state->id) + " default UI: " + state->title);
    state->shown = true;
    NotificationReport(*state, "show");
  };
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2NotificationReceivedEventArgs> args = NewNotificationArgs(self.lock(), state, object, decision);
  for (const auto& handler : Copy(notification_received.registered)) handler->Invoke(sender.Get(), args.Get());
  decision->handlers_done = true;
  decision->Check();
}

void Browser::PageCloseNotification(std::int64_t context, std::int64_t page_id) {
  for (auto& [id, live] : notifications_) {
    const std::shared_ptr<PageNotification> state = live.state;
    if (state->context != context || state->page_id != page_id || state->closed) continue;
    Trace("!", "notification " + std::to_string(id) + " close requested by the page");
    if (!state->handled) {
      NotificationReport(*state, "close");  // the default UI takes it down
      return;
    }
    ComPtr<ICoreWebView2Notification> sender = live.object;
    for (const auto& handler : Copy(state->close_handlers)) handler->Invoke(sender.Get(), nullptr);
    return;
  }
}

void Browser::NotificationReport(PageNotification& notification, const char* event) {
  if (notification.closed || notification.gone) return;
  const std::string name = event;
  if (name == "show") notification.shown = true;
  if (name == "close") notification.closed = true;
  const std::uint64_t id = notification.id;
  Dispatch(notification.context, {{"kind", name}, {"id", notification.page_id}});
  // Closed: the page forgets it, and so does the stand-in (later).
  if (name == "close") Post([this, id] { notifications_.erase(id); });
}

void Browser::DocumentGone(std::int64_t context) {
  for (auto it = notifications_.begin(); it != notifications_.end();) {
    if (it->second.state->context == context) {
      it->second.state->gone = true;
      it = notifications_.erase(it);
    } else {
      ++it;
    }
  }
}

void Browser::Dispatch(std::int64_t context, const Json& message) {
  Send("Runtime.evaluate", {{"expression", "void (globalThis[" + ScriptString(notify_dispatcher_) + "] && globalThis[" +
                                               ScriptString(notify_dispatcher_) + "](" +
                                               message.dump(-1, ' ', false, Json::error_handler_t::replace) + "))"},
                            {"contextId", context}});
}

}  // namespace standin
