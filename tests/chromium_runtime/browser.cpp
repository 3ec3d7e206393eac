// The browser behind one environment: what the host asks is turned into
// DevTools commands on the page's session, and what Chromium reports is
// turned into the runtime's events, raised from the owning thread's message
// dispatching.

#include "standin.h"

#include <wincrypt.h>

namespace standin {

namespace {

// Both messages go to the hidden notify_ window, and NotifyMessage tells them apart: kWake drains
// everything the link has queued, while kRun runs one posted task. The values lie in the WM_APP
// range, which Windows leaves to applications, so they cannot meet a system message.
constexpr UINT kWake = WM_APP + 1;  // the link has items waiting
constexpr UINT kRun = WM_APP + 2;   // posted work is waiting
constexpr wchar_t kNotifyClass[] = L"TarnwickChromiumNotify";

// The page side of window.chrome.webview: messages out through the binding,
// messages in through a dispatcher the browser calls by evaluation. Both
// names are kept out of the page's enumerable globals.
std::string PageShim(const std::string& binding, const std::string& dispatcher) {
  // The shim looks up the binding once, when a document starts, and leaves window.chrome.webview
  // undefined if it is absent. A message crosses as JSON text: postMessage('a') calls the binding
  // with "a" including its quotes, which OnPageEvent parses again. JSON.stringify gives undefined
  // for undefined itself or for a function, hence the TypeError instead of an unreadable payload.
  // The dispatcher is defined without enumerable, so it stays out of key listings, and
  // PostWebMessage finds it by its name.
  return "(() => {\n"
         "  const post = globalThis[" +
         ScriptString(binding) +
         "];\n"
         "  if (typeof post !== 'function') return;\n"
         "  const listeners = new EventTarget();\n"
         "  const webview = Object.freeze({\n"
         "    postMessage(message) {\n"
         "      if (arguments.length === 0) throw new TypeError('postMessage: a message is needed');\n"
         "      const json = JSON.stringify(message);\n"
         "      if (json === undefined) throw new TypeError('postMessage: the message cannot be written as JSON');\n"
         "      post(json);\n"
         "    },\n"
         "    addEventListener(type, listener, options) { listeners.addEventListener(type, listener, options); },\n"
         "    removeEventListener(type, listener, options) { listeners.removeEventListener(type, listener, options); "
         "},\n"
         "  });\n"
         "  if (typeof globalThis.chrome !== 'object' || globalThis.chrome === null) globalThis.chrome = {};\n"
         "  Object.defineProperty(globalThis.chrome, 'webview', {value: webview, enumerable: true});\n"
         "  Object.defineProperty(globalThis, " +
         ScriptString(dispatcher) +
         ", {value: (data) => {\n"
         "    listeners.dispatchEvent(new MessageEvent('message', {data}));\n"
         "  }});\n"
         "})();\n";
}

std::string Base64(const std::string& bytes) {
  // The first call, without a buffer, asks for the size including the terminating zero; the second
  // writes the text and sets size to the length without it. The final resize therefore cuts off
  // the trailing NUL, which would otherwise end up in the data: address built by Navigate.
  DWORD size = 0;
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size)) return std::string();
  std::string out(size, '\0');
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, out.data(), &size)) return std::string();
  out.resize(size);
  return out;
}

// Chromium's net error text as the runtime's web error status.
COREWEBVIEW2_WEB_ERROR_STATUS ErrorStatus(const std::string& error) {
  // The tests look for substrings, so their order matters: the narrower names must come before the
  // wider ones they contain. ERR_CONNECTION_ABORTED also contains ABORTED and would read as a
  // cancelled operation if that test came first; likewise ERR_CERT_DATE_INVALID must meet
  // CERT_DATE before the general CERT. CertificateError uses this mapping as well as
  // Network.loadingFailed.
  if (error.find("NAME_NOT_RESOLVED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
  if (error.find("CONNECTION_REFUSED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
  if (error.find("CONNECTION_RESET") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET;
  if (error.find("CONNECTION_ABORTED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
  if (error.find("TIMED_OUT") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
  if (error.find("ADDRESS_UNREACHABLE") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE;
  if (error.find("INTERNET_DISCONNECTED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
  if (error.find("CONNECTION_FAILED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
  if (error.find("CERT_COMMON_NAME") != std::string::npos)
    return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT;
  if (error.find("CERT_DATE") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED;
  if (error.find("CERT_REVOKED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED;
  if (error.find("CERT") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  if (error.find("ABORTED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  if (error.find("REDIRECT") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED;
  if (error.find("INVALID_RESPONSE") != std::string::npos)
    return COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE;
  return COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR;
}

// Scheme of an absolute URL, lower case; empty when `url` has none.
std::string Scheme(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return std::string();
    scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return scheme;
}

// Copies the registered handlers before an event is raised, because a handler may add or remove
// handlers while it runs, which would upset a loop over the live map. The ComPtr copies keep each
// handler alive until the round ends, so one removed midway is still called in that round.
template <typename Handler>
std::vector<ComPtr<Handler>> Snapshot(const Browser::Handlers<Handler>& handlers) {
  std::vector<ComPtr<Handler>> out;
  for (const auto& [token, handler] : handlers.registered) out.push_back(handler);
  return out;
}

LRESULT CALLBACK NotifyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The user data is empty while CreateWindowExW is still sending its first messages, and again
  // once the destructor has cleared it. In both spans the messages get default handling and do not
  // reach a Browser.
  auto* browser = reinterpret_cast<Browser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (browser == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return browser->NotifyMessage(window, message, wparam, lparam);
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The same rule as in NotifyProc: PageReady sets the pointer after the window exists, and each
  // place that destroys the view clears it first, so the messages DestroyWindow sends do not come
  // back into the browser.
  auto* browser = reinterpret_cast<Browser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (browser == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return browser->ViewMessage(window, message, wparam, lparam);
}

// Finds the module that holds this code from the address of one of its functions, which is right
// in a DLL too, where GetModuleHandle(nullptr) would name the program. The reference count is left
// unchanged, so the caller has nothing to release.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&NotifyProc), &module);
  return module;
}

// GetEnvironmentVariableW returns the length without the terminator when the value fits, and the
// needed size with it when it does not. A value of 300 characters returns 301 on the first pass,
// the buffer grows to 301, and the second pass returns 300, which fits. The loop also covers a
// value that grows between two calls. An unset variable returns 0 and comes out as an empty
// string, so callers cannot tell it from an empty one.
std::wstring EnvironmentVariable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

}  // namespace

// Only prepares the windows and names; nothing is launched until Start. The completion handler is
// held in environment_completed_ until OnConnected's command is answered or OnClosed gives up. A
// failed window creation is not reported here: Start finds notify_ null and returns the error.
Browser::Browser(DWORD thread, std::string user_data_dir,
                 ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> completed)
    : thread_(thread), user_data_dir_(std::move(user_data_dir)), environment_completed_(std::move(completed)) {
  const HINSTANCE module = ThisModule();
  WNDCLASSEXW notify{};
  notify.cbSize = sizeof notify;
  notify.lpfnWndProc = NotifyProc;
  notify.hInstance = module;
  notify.lpszClassName = kNotifyClass;
  RegisterClassExW(&notify);  // already registered by an earlier browser: fine
  WNDCLASSEXW view{};
  view.cbSize = sizeof view;
  view.style = CS_DBLCLKS;
  view.lpfnWndProc = ViewProc;
  view.hInstance = module;
  view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  view.lpszClassName = kViewClass;
  RegisterClassExW(&view);
  // A message-only window: it has no place on the screen, and it exists so that the link and Post
  // can have work run from the owning thread's message loop.
  notify_ = CreateWindowExW(0, kNotifyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (notify_ != nullptr) SetWindowLongPtrW(notify_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Names no page will use by chance.
  const std::string unique = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64());
  binding_ = "__tarnwickStandInPost_" + unique;
  dispatcher_ = "__tarnwickStandInDispatch_" + unique;
  notify_binding_ = "__tarnwickStandInNotify_" + unique;
  notify_dispatcher_ = "__tarnwickStandInNotified_" + unique;
}

// The window pointers are cleared before the windows are destroyed, so messages sent during
// destruction cannot call into an object that is half gone. The trace file is closed last, after
// the link has been let go.
Browser::~Browser() {
  if (view_ != nullptr) {
    SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
    DestroyWindow(view_);
  }
  if (notify_ != nullptr) {
    SetWindowLongPtrW(notify_, GWLP_USERDATA, 0);
    DestroyWindow(notify_);
  }
  link_.reset();
  if (trace_ != nullptr) std::fclose(trace_);
}

// Each line is the tick count, a direction mark and the text: ">" for a command sent, "<" for what
// came in, "=" and "!" for notes by this class. It is flushed line by line so that the trace is
// complete up to a crash or a kill. Without a trace file this does nothing.
void Browser::Trace(const char* direction, const std::string& what) {
  if (trace_ == nullptr) return;
  std::fprintf(trace_, "%llu %s %s\n", static_cast<unsigned long long>(GetTickCount64()), direction, what.c_str());
  std::fflush(trace_);
}

// Success means only that the link was started. The environment itself is delivered later, through
// OnConnected, once the browser has answered its first command. The environment variables override
// the interpreter, the relay, the log, the trace file and extra arguments; an empty value counts
// as unset.
HRESULT Browser::Start() {
  if (notify_ == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  CdpLink::Launch launch;
  launch.python = EnvironmentVariable(L"TARNWICK_CHROMIUM_PYTHON");
  if (launch.python.empty()) launch.python = L"/usr/bin/python3";
  launch.relay = EnvironmentVariable(L"TARNWICK_CHROMIUM_RELAY");
  if (launch.relay.empty()) launch.relay = TARNWICK_CHROMIUM_RELAY_DEFAULT;
  launch.user_data_dir = user_data_dir_;
  launch.log = EnvironmentVariable(L"TARNWICK_CHROMIUM_LOG");
  // No popup ever gets a window of its own (window.open gives null), and
  // every frame shares the page's renderer, so the page's session sees them.
  launch.extra_args =
      L"--block-new-web-contents --disable-site-isolation-trials --disable-features=IsolateOrigins,site-per-process "
      L"--force-device-scale-factor=1";
  const std::wstring extra = EnvironmentVariable(L"TARNWICK_CHROMIUM_ARGS");
  if (!extra.empty()) launch.extra_args += L" " + extra;
  const std::wstring trace = EnvironmentVariable(L"TARNWICK_CHROMIUM_TRACE");
  if (!trace.empty()) trace_ = _wfopen(trace.c_str(), L"a");
  HRESULT failure = S_OK;
  link_ = CdpLink::Start(launch, notify_, kWake, &failure);
  return link_ ? S_OK : failure;
}

// Tells whether a call from the host may go ahead: first the thread, since the state here has no
// lock, then whether the browser was closed by CloseController or by OnClosed.
HRESULT Browser::Admit() const {
  if (GetCurrentThreadId() != thread_) return RPC_E_WRONG_THREAD;
  if (closed_) return kClosed;
  return S_OK;
}

// Runs the task later from the message loop, so the caller returns before any handler is called.
// One kRun message is posted for each task and one task is run for each message, which keeps the
// order and lets other window messages in between. The queue has no lock, so this belongs to the
// owning thread.
void Browser::Post(std::function<void()> task) {
  posted_.push_back(std::move(task));
  PostMessageW(notify_, kRun, 0, 0);
}

LRESULT Browser::NotifyMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kWake && message != kRun) return DefWindowProcW(window, message, wparam, lparam);
  // A handler may let go of the last object, and with it of this browser.
  std::shared_ptr<Browser> keep = self.lock();
  if (message == kWake) {
    Drain();
  } else if (!posted_.empty()) {
    // The task is taken out of the queue before it runs, because it may post further tasks or lead
    // to the end of the host's use of this browser. A task posted from within another waits for
    // its own message.
    std::function<void()> task = std::move(posted_.front());
    posted_.pop_front();
    task();
  }
  return 0;
}

// Handles all that the link has collected, in order of arrival, since one wake may stand for
// several items. A closed link ends the loop at once: whatever follows it in the batch is dropped,
// as OnClosed has already failed all pending work.
void Browser::Drain() {
  if (!link_) return;
  for (Inbound& item : link_->Take()) {
    switch (item.kind) {
      case Inbound::Kind::kConnected: OnConnected(); break;
      case Inbound::Kind::kMessage: OnMessage(item.message); break;
      case Inbound::Kind::kFrame: OnFrame(std::move(item.frame)); break;
      case Inbound::Kind::kClosed: OnClosed(item.why); return;
    }
  }
}

// Every command gets a new id, and its reply is filed under that id for OnMessage to find.
// Commands go to the page's session once there is one, unless browser_level is set, as the Target
// commands need. When the link is missing or closed_ is set, the command is dropped and its reply
// is not called, so callers that must answer the host have to be covered elsewhere.
void Browser::Send(const std::string& method, Json params, Reply reply, bool browser_level) {
  if (!link_ || closed_) return;
  const std::int64_t id = next_command_++;
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!browser_level && !session_id_.empty()) message["sessionId"] = session_id_;
  // Filed before the message is handed to the link, so an answer cannot arrive ahead of its entry.
  if (reply) replies_[id] = std::move(reply);
  Trace(">", std::to_string(id) + " " + method);
  link_->Send(message);
}

void Browser::OnConnected() {
  connected_ = true;
  // Target discovery must be on for the targetCreated and targetInfoChanged events that
  // OnBrowserEvent lives on. Its answer also serves as the sign that the browser responds, and
  // only then does the host get its environment.
  Send(
      "Target.setDiscoverTargets", {{"discover", true}},
      [this](const Json& reply) {
        if (!environment_completed_) return;
        const HRESULT hr = reply.contains("error") ? E_FAIL : S_OK;
        // Both are moved to locals before the call, so the handler fires at most once even if it
        // calls back into this object, and the browser no longer holds the environment it has
        // handed over.
        ComPtr<ICoreWebView2Environment> environment = std::move(undelivered_environment_);
        ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler = std::move(environment_completed_);
        handler->Invoke(hr, SUCCEEDED(hr) ? environment.Get() : nullptr);
      },
      true);
}

// Sorts what Chromium sends: a message with an id answers a command, one without is an event. An
// event with no session belongs to the browser, one with the page's session to the page, and any
// other session's events are ignored. Values of an unexpected type are skipped instead of being
// allowed to throw.
void Browser::OnMessage(const Json& message) {
  if (trace_ != nullptr) {
    Trace("<", message.contains("id") ? "reply " + message["id"].dump() +
                                            (message.contains("error") ? " error " + message["error"].dump() : "")
                                      : message.value("method", "?"));
  }
  if (message.contains("id")) {
    const Json& id = message["id"];
    if (!id.is_number_integer()) return;
    auto found = replies_.find(id.get<std::int64_t>());
    if (found == replies_.end()) return;
    // Moved out and erased before the call, because the reply may send new commands and so change
    // replies_ while it runs.
    Reply reply = std::move(found->second);
    replies_.erase(found);
    reply(message);
    return;
  }
  const Json& method = message.value("method", Json());
  if (!method.is_string()) return;
  const Json params = message.value("params", Json::object());
  if (!params.is_object()) return;
  if (!message.contains("sessionId")) {
    OnBrowserEvent(method.get<std::string>(), params);
  } else if (message["sessionId"] == session_id_ && !session_id_.empty()) {
    OnPageEvent(method.get<std::string>(), params);
  }
}

void Browser::OnBrowserEvent(const std::string& method, const Json& params) {
  const Json info = params.value("targetInfo", Json::object());
  // Until AttachPage has stored the target there is nothing to compare with, so earlier events are
  // ignored.
  if (!info.is_object() || target_id_.empty()) return;
  if (method == "Target.targetCreated") {
    // A link with a target opens no opener-less window either: it is closed
    // before it has loaded anything.
    if (info.value("type", "") == "page" && info.value("openerId", "") == target_id_) {
      Send("Target.closeTarget", {{"targetId", info.value("targetId", "")}}, nullptr, true);
    }
  } else if (method == "Target.targetInfoChanged" && info.value("targetId", "") == target_id_) {
    const std::string title = info.value("title", "");
    // targetInfoChanged also comes for changes other than the title, such as the address, so the
    // event is raised only when the title really differs.
    if (title != title_) {
      title_ = title;
      if (webview != nullptr) {
        ComPtr<ICoreWebView2> sender = webview;
        for (const auto& handler : Snapshot(title_changed)) handler->Invoke(sender.Get(), nullptr);
      }
    }
  }
}

void Browser::OnPageEvent(const std::string& method, const Json& params) {
  // Reads a string field and gives an empty string when it is missing or of another type, so the
  // comparisons below simply fail on odd input.
  auto text = [&params](const char* key) {
    const Json& value = params.value(key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  if (method == "Fetch.requestPaused") {
    RequestPaused(params);
  } else if (method == "Network.requestWillBeSent") {
    // The main frame's own document requests; a redirect's hop is no new
    // navigation.
    if (text("type") != "Document" || text("frameId") != target_id_ || params.contains("redirectResponse")) return;
    // This event and Fetch.requestPaused describe the same request but may come in either order.
    // If this one is first, the gesture waits in gestures_ for RequestPaused. If the pause was
    // first, RequestPaused has put its parameters in held_for_gesture_, and they are replayed
    // here, now finding the gesture.
    const std::string request_id = text("requestId");
    const bool gesture = params.value("hasUserGesture", false);
    gestures_[request_id] = gesture;
    Trace("=", "user gesture " + std::string(gesture ? "yes" : "no") + " for " + text("documentURL"));
    auto held = held_for_gesture_.find(request_id);
    if (held != held_for_gesture_.end()) {
      const Json paused = std::move(held->second);
      held_for_gesture_.erase(held);
      RequestPaused(paused);
    }
  } else if (method == "Page.frameNavigated") {
    const Json frame = params.value("frame", Json::object());
    // Frames with a parent are skipped. The main frame is recognised by its id being equal to the
    // target's id, which Chromium keeps the same for a page.
    if (frame.is_object() && !frame.contains("parentId") && frame.value("id", "") == target_id_) {
      // An error page's document stands in the failed address's name, as
      // the runtime's source does.
      url_ = frame.contains("unreachableUrl") ? frame.value("unreachableUrl", "")
                                              : frame.value("url", "") + frame.value("urlFragment", "");
      // The runtime's own error page switched off: nothing of it shows.
      // Not once a newer navigation is on its way: a document written now
      // would cut it off.
      const auto latest = navigations_.find(current_request_);
      // A failed navigation was marked completed by Network.loadingFailed, so when
      // current_request_ still names it, the error page may be blanked. If current_request_ names
      // an entry that is still open, another navigation has started since, and the page is left
      // alone.
      const bool newer_underway = latest != navigations_.end() && !latest->second.completed;
      if (frame.contains("unreachableUrl") && !error_page_ && !newer_underway) {
        Send("Page.setDocumentContent", {{"frameId", target_id_}, {"html", "<!doctype html><title></title>"}});
      }
      // The main frame's new document has committed: the runtime's ContentLoading.
      auto found = navigations_.find(current_request_);
      // Zero stands for a document with no recorded navigation, such as one that commits before
      // the host's first.
      RaiseContentLoading(found != navigations_.end() ? found->second.id : 0);
    }
  } else if (method == "Page.navigatedWithinDocument") {
    if (text("frameId") == target_id_) url_ = text("url");
  } else if (method == "Runtime.executionContextCreated") {
    const Json context = params.value("context", Json::object());
    if (!context.is_object() || !context.value("id", Json()).is_number_integer()) return;
    const Json aux = context.value("auxData", Json::object());
    // What a later binding call needs to know about its caller: the frame, whether it is the
    // page's own script world, and the address, which RaiseWebMessage gives as the message's
    // source.
    Context entry;
    if (aux.is_object()) {
      entry.frame_id = aux.value("frameId", "");
      entry.is_default = aux.value("isDefault", false);
    }
    entry.origin = context.value("origin", "");
    if (entry.frame_id == target_id_) entry.url = url_;
    contexts_[context["id"].get<std::int64_t>()] = entry;
  } else if (method == "Runtime.executionContextDestroyed") {
    const Json& id = params.value("executionContextId", Json());
    if (id.is_number_integer()) {
      contexts_.erase(id.get<std::int64_t>());
      DocumentGone(id.get<std::int64_t>());
    }
  } else if (method == "Runtime.executionContextsCleared") {
    // The loop walks contexts_ while calling DocumentGone, so that method must not add or remove
    // contexts; the map is emptied only afterwards.
    for (const auto& [id, context] : contexts_) DocumentGone(id);
    contexts_.clear();
  } else if (method == "Runtime.bindingCalled" && text("name") == notify_binding_) {
    const Json& id = params.value("executionContextId", Json());
    if (!id.is_number_integer()) return;
    // This branch must stay ahead of the general bindingCalled one, which would take the call and
    // drop it for its name. The parse does not throw: bad JSON arrives in NotificationCall as a
    // discarded value.
    NotificationCall(id.get<std::int64_t>(), Json::parse(text("payload"), nullptr, false));
  } else if (method == "Runtime.bindingCalled") {
    const Json& id = params.value("executionContextId", Json());
    if (text("name") != binding_ || !id.is_number_integer() || !web_messages_) return;
    auto context = contexts_.find(id.get<std::int64_t>());
    // Only the top-level document's messages are the browser's event;
    // a frame's are not.
    if (context == contexts_.end() || context->second.frame_id != target_id_ || !context->second.is_default) return;
    // The payload is the JSON text the shim wrote. It is parsed only to reject broken text and to
    // recognise the two benchmark prefixes; the host receives the text itself, unchanged.
    const std::string payload = text("payload");
    const Json message = Json::parse(payload, nullptr, false);
    if (message.is_discarded()) return;
    // The benchmark's floors: the same binding and evaluations, answered
    // here without the host.
    if (message.is_string() && message.get<std::string>().rfind(kEchoPrefix, 0) == 0) {
      PostWebMessage(payload);
      return;
    }
    if (message.is_string() && message.get<std::string>().rfind(kEchoAndSettlePrefix, 0) == 0) {
      PostWebMessage(payload);
      Send("Runtime.evaluate", {{"expression", "void (window.__floorSettle && window.__floorSettle())"}});
      return;
    }
    RaiseWebMessage(context->second.url, payload);
  } else if (method == "Page.windowOpen") {
    RaiseNewWindow(text("url"), params.value("userGesture", false));
  } else if (method == "Network.responseReceived") {
    // The document's status arrives before the navigation ends, so it is stored in the entry and
    // passed on by whichever event completes it.
    auto found = navigations_.find(text("requestId"));
    const Json response = params.value("response", Json::object());
    if (found != navigations_.end() && text("type") == "Document" && response.is_object()) {
      found->second.http_status = response.value("status", 0);
    }
  } else if (method == "Network.loadingFailed") {
    auto found = navigations_.find(text("requestId"));
    // The completed flag lets each navigation end once. One that the host cancelled was marked in
    // RequestPaused, so the failure Chromium then reports for the aborted request does not raise
    // NavigationCompleted a second time.
    if (found != navigations_.end() && !found->second.completed && text("type") == "Document") {
      found->second.completed = true;
      // A certificate refused on the way fails with its own status, whatever
      // Chromium calls the request's end.
      const COREWEBVIEW2_WEB_ERROR_STATUS status =
          found->second.certificate ? *found->second.certificate : ErrorStatus(text("errorText"));
      Trace("=", "navigation failed: " + text("errorText"));
      CompleteNavigation(found->second.id, false, status, found->second.http_status);
    }
  } else if (method == "Security.certificateError") {
    CertificateError(params);
  } else if (method == "Page.loadEventFired") {
    auto found = navigations_.find(current_request_);
    // After a failure, Chromium's error page loads too and fires this event; the entry is already
    // completed then, so the failure is not followed by a success.
    if (found != navigations_.end() && !found->second.completed) {
      found->second.completed = true;
      CompleteNavigation(found->second.id, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, found->second.http_status);
    }
  } else if (method == "Inspector.targetCrashed") {
    RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  } else if (method == "Page.javascriptDialogOpening") {
    // Headless Chromium shows no dialog: one left open would hold the page
    // forever. Closed as a user's Cancel would close it.
    Send("Page.handleJavaScriptDialog", {{"accept", text("type") == "alert"}});
  }
}

// Decides the fate of a paused request, and may run twice for the same one: once when the pause
// arrives and again when the user gesture is known. The request stays paused in Chromium until
// continueRequest or failRequest is sent. Anything but the main frame's document is let through
// without asking the host.
void Browser::RequestPaused(const Json& params) {
  const std::string request_id = params.value("requestId", "");
  const bool document = params.value("resourceType", "") == "Document";
  if (!document || params.value("frameId", "") != target_id_) {
    Send("Fetch.continueRequest", {{"requestId", request_id}});
    return;
  }
  // The network id is what the Network events call requestId, so it is the key shared by
  // navigations_, gestures_ and held_for_gesture_. The Fetch request id is a different one and is
  // used only to answer the pause.
  std::string network_id = params.value("networkId", "");
  if (network_id.empty()) network_id = request_id;
  auto state = std::make_shared<NavigationStartingState>();
  const Json request = params.value("request", Json::object());
  // Chromium keeps the fragment apart from the request's address; the
  // runtime's NavigationStarting has the address as navigated to, fragment
  // included.
  state->uri = request.is_object() ? request.value("url", "") + request.value("urlFragment", "") : "";
  auto known = navigations_.find(network_id);
  // A known id means a redirect's next hop: it keeps the navigation id, so the host sees one
  // navigation with several starts. The stored address moves on with it, because CertificateError
  // compares against it.
  if (known != navigations_.end()) {
    state->redirected = true;
    state->navigation_id = known->second.id;
    known->second.url = state->uri;
  } else {
    // User-initiated as the runtime has it: the request's own user gesture
    // (the page's user activation when it asked), not why it asked. Held
    // until Chromium has told it.
    auto gesture = gestures_.find(network_id);
    if (gesture == gestures_.end()) {
      // Returns without raising anything or answering the pause; Network.requestWillBeSent calls
      // this method again with the stored parameters.
      held_for_gesture_[network_id] = params;
      return;
    }
    state->user_initiated = gesture->second;
    gestures_.erase(gesture);
    state->navigation_id = next_navigation_++;
    navigations_[network_id] = Navigation{state->navigation_id, false, 0, state->uri, std::nullopt};
  }
  state->redirected = state->redirected || params.contains("redirectedRequestId");

  if (webview != nullptr) {
    ComPtr<ICoreWebView2> sender = webview;
    ComPtr<ICoreWebView2NavigationStartingEventArgs> args = NewNavigationStartingArgs(state);
    for (const auto& handler : Snapshot(navigation_starting)) handler->Invoke(sender.Get(), args.Get());
  }
  // A handler may have closed the controller, after which there is no one left to ask or tell.
  if (closed_) return;
  if (state->cancel) {
    Send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "Aborted"}});
    // Marked before Chromium reports the abort, so that Network.loadingFailed leaves the entry
    // alone. The completion is posted, so the host sees it after its NavigationStarting handlers
    // have returned, not from inside them. current_request_ is not touched: the document on show
    // keeps its own navigation.
    navigations_[network_id].completed = true;
    const std::uint64_t id = state->navigation_id;
    Post([this, id] { CompleteNavigation(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0); });
    return;
  }
  // From here on the load event, the committed document and certificate errors are counted towards
  // this navigation.
  current_request_ = network_id;
  Send("Fetch.continueRequest", {{"requestId", request_id}});
}

// Raises the event and nothing more: it does not look at or set the completed flag, so callers
// must mark the entry first to keep it to one completion per navigation.
void Browser::CompleteNavigation(std::uint64_t id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                 int http_status) {
  if (webview == nullptr || closed_) return;
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2NavigationCompletedEventArgs> args = NewNavigationCompletedArgs(success, status, http_status, id);
  for (const auto& handler : Snapshot(navigation_completed)) handler->Invoke(sender.Get(), args.Get());
}

void Browser::CertificateError(const Json& params) {
  const Json& event_id = params.value("eventId", Json());
  if (!event_id.is_number_integer()) return;
  const std::int64_t event = event_id.get<std::int64_t>();
  const std::string url = params.value("requestURL", "");
  const std::string error = params.value("errorType", "");
  Trace("=", "certificate error " + error + " for " + url);
  // Never taken: the stand-in does not wave a certificate through.
  auto refuse = [this, event] { Send("Security.handleCertificateError", {{"eventId", event}, {"action", "cancel"}}); };
  // The event is the main frame's navigation's, found by its address; any
  // other request's certificate is refused unasked.
  auto found = navigations_.find(current_request_);
  // All of these must hold before the host is asked: a current navigation that is still open, the
  // very address the error names, and a webview to raise the event on. The request waits in
  // Chromium for an answer, so refuse is called on this path too.
  if (found == navigations_.end() || found->second.completed || found->second.url != url || webview == nullptr ||
      closed_) {
    refuse();
    return;
  }
  auto state = std::make_shared<CertificateErrorState>();
  state->uri = url;
  const COREWEBVIEW2_WEB_ERROR_STATUS status = ErrorStatus(error);
  const bool certificate = status == COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT ||
                           status == COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED ||
                           status == COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED ||
                           status == COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  // An error that maps to something other than a certificate status, say the fallback for unknown
  // text, is still a certificate problem here and is given as CERTIFICATE_IS_INVALID.
  state->status = certificate ? status : COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  // Copied because the decision may come after another navigation has changed current_request_;
  // the status must go to the navigation the error belongs to.
  const std::string network_id = current_request_;
  auto decision = std::make_shared<Decision>();
  // Set before the event arguments are made, as they share this object with the handlers. The
  // closed_ test is inside because the closure can run at a later time than this method.
  decision->decide = [this, state, network_id, refuse] {
    if (closed_) return;
    // CANCEL: the navigation fails with the certificate's status. DEFAULT
    // would be the runtime's warning page, which the stand-in has not: the
    // same failure as without a handler.
    auto navigation = navigations_.find(network_id);
    // Must be stored before refuse is sent. For ERR_CERT_DATE_INVALID the entry gets
    // CERTIFICATE_EXPIRED, and when the request then ends, Network.loadingFailed prefers this
    // value to whatever its own error text maps to.
    if (navigation != navigations_.end()) navigation->second.certificate = state->status;
    Trace("!", "certificate error for " + state->uri + ": " +
                   (state->action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL ? "cancel" : "default"));
    refuse();
  };
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventArgs> args =
      NewCertificateErrorArgs(self.lock(), state, decision);
  for (const auto& handler : Snapshot(certificate_error)) handler->Invoke(sender.Get(), args.Get());
  // Set only once all handlers have been called, so the decision is not taken while a later
  // handler could still change the action.
  decision->handlers_done = true;
  decision->Check();
}

void Browser::RaiseContentLoading(std::uint64_t navigation_id) {
  if (webview == nullptr || closed_) return;
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2ContentLoadingEventArgs> args = NewContentLoadingArgs(navigation_id);
  for (const auto& handler : Snapshot(content_loading)) handler->Invoke(sender.Get(), args.Get());
}

void Browser::RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // Unlike the other events this does not test closed_, since OnClosed sets that flag before it
  // reports the browser's exit through here.
  if (webview == nullptr) return;
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2ProcessFailedEventArgs> args = NewProcessFailedArgs(kind);
  for (const auto& handler : Snapshot(process_failed)) handler->Invoke(sender.Get(), args.Get());
}

void Browser::RaiseNewWindow(const std::string& uri, bool user_initiated) {
  if (webview == nullptr || closed_) return;
  auto state = std::make_shared<NewWindowState>();
  state->uri = uri;
  state->user_initiated = user_initiated;
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args = NewNewWindowArgs(state);
  for (const auto& handler : Snapshot(new_window_requested)) handler->Invoke(sender.Get(), args.Get());
  // Whatever was decided, the page already has its null: Chromium is started
  // with new windows blocked.
}

void Browser::RaiseWebMessage(const std::string& source, const std::string& json) {
  if (webview == nullptr || closed_) return;
  ComPtr<ICoreWebView2> sender = webview;
  ComPtr<ICoreWebView2WebMessageReceivedEventArgs> args = NewWebMessageArgs(source, json);
  for (const auto& handler : Snapshot(web_message_received)) handler->Invoke(sender.Get(), args.Get());
}

void Browser::OnFrame(std::shared_ptr<Frame> frame) {
  frame_ = std::move(frame);
  // Only the newest frame is kept; one that was not painted in time is replaced. The repaint is
  // asked for without erasing the background, which would flicker between frames.
  if (view_ != nullptr) InvalidateRect(view_, nullptr, FALSE);
}

// The end of the link, whether the browser died or the host closed it. The host hears of it in one
// way, depending on how far things had got: through the environment handler, through the
// controller handler, or as a failed process. After a close by the host itself there is no event.
void Browser::OnClosed(const std::string& why) {
  const bool was_closed = closed_;
  closed_ = true;
  // Work the browser will never answer.
  std::map<std::int64_t, Reply> unanswered = std::exchange(replies_, {});
  const Json failure = {{"error", {{"code", -1}, {"message", why}}}};
  for (auto& [id, reply] : unanswered) reply(failure);
  if (environment_completed_) {
    undelivered_environment_.Reset();
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler = std::move(environment_completed_);
    handler->Invoke(HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED), nullptr);
    return;
  }
  if (controller_completed_) {
    FailController(HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED));
    return;
  }
  if (was_closed) return;  // the host closed the controller itself
  if (view_ != nullptr) {
    SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
    DestroyWindow(view_);
    view_ = nullptr;
  }
  RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

HRESULT Browser::CreateController(HWND parent,
                                  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler,
                                  std::optional<COREWEBVIEW2_COLOR> background) {
  if (parent == nullptr || !IsWindow(parent)) return E_INVALIDARG;
  // One browser per environment here: the runtime allows several.
  if (controller_completed_ || !target_id_.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Applied with the page's first settings, before its first frame.
  if (background) background_ = *background;
  parent_ = parent;
  controller_completed_ = std::move(handler);
  Send(
      "Target.createTarget", {{"url", "about:blank"}},
      [this](const Json& reply) {
        const Json result = reply.value("result", Json::object());
        if (!result.is_object() || !result.value("targetId", Json()).is_string()) {
          FailController(E_FAIL);
          return;
        }
        AttachPage(result["targetId"].get<std::string>());
      },
      true);
  return S_OK;
}

void Browser::AttachPage(const std::string& target_id) {
  // Stored before the attach is answered, so browser events about this target count from now on.
  // It also serves as the main frame's id wherever frames are compared.
  target_id_ = target_id;
  Send(
      "Target.attachToTarget", {{"targetId", target_id}, {"flatten", true}},
      [this](const Json& reply) {
        const Json result = reply.value("result", Json::object());
        if (!result.is_object() || !result.value("sessionId", Json()).is_string()) {
          FailController(E_FAIL);
          return;
        }
        // From this line on, Send addresses the page's session by default, so it must come before
        // the page-level commands below.
        session_id_ = result["sessionId"].get<std::string>();
        // The browser is handed over only when every domain has answered: the
        // page's renderer answers some, the browser process others, in no set
        // order. A navigation sent while the renderer has not answered yet was
        // seen to crash it.
        struct Setup {
          int waiting = 0;
          bool failed = false;
        };
        auto setup = std::make_shared<Setup>();
        // Shared by all counted commands. Each of the eleven sent through send raises waiting by
        // one, and replies are delivered from Drain, not from inside Send, so the count stands at
        // eleven before the first one lowers it. The last reply decides: one error among them
        // fails the controller, otherwise PageReady runs. A failure is noted but not acted on
        // early, so the handler is answered once.
        Reply check = [this, setup](const Json& r) {
          if (r.contains("error")) setup->failed = true;
          if (--setup->waiting > 0) return;
          if (setup->failed) {
            FailController(E_FAIL);
          } else {
            PageReady();
          }
        };
        auto send = [this, setup, &check](const std::string& method, Json params) {
          ++setup->waiting;
          Send(method, std::move(params), check);
        };
        send("Page.enable", Json::object());
        send("Runtime.enable", Json::object());
        send("Network.enable", Json::object());
        // Only document requests are paused, and only before they are sent, which is where
        // NavigationStarting belongs. Scripts, images and the rest go on without a stop.
        send("Fetch.enable",
             {{"patterns",
               Json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}});
        // The binding is added along with the script that looks it up by name when each new
        // document starts; without it the shim would define nothing.
        send("Runtime.addBinding", {{"name", binding_}});
        send("Page.addScriptToEvaluateOnNewDocument", {{"source", PageShim(binding_, dispatcher_)}});
        send("Runtime.addBinding", {{"name", notify_binding_}});
        send("Page.addScriptToEvaluateOnNewDocument",
             {{"source", NotificationShim(notify_binding_, notify_dispatcher_)}});
        // Every certificate the browser does not trust is asked about
        // (Security.certificateError) instead of failing at once. The
        // protocol calls this deprecated: a Chromium without it still serves
        // every other row, and the trace says why no event comes.
        for (const char* method : {"Security.enable", "Security.setOverrideCertificateErrors"}) {
          Send(method, std::string(method) == "Security.enable" ? Json::object() : Json{{"override", true}},
               [this, method](const Json& r) {
                 if (r.contains("error")) Trace("!", std::string(method) + " refused: " + r["error"].dump());
               });
        }
        send("Emulation.setFocusEmulationEnabled", {{"enabled", true}});
        // Until the host sets bounds, the page fills the parent's client area. The metrics and
        // background commands are not counted in setup, so their replies neither delay nor fail
        // the controller.
        RECT client{};
        GetClientRect(parent_, &client);
        bounds_ = client;
        ApplyMetrics();
        ApplyBackground();
        send("Page.startScreencast", {{"format", "png"}});
        // What the page shows before its first navigation is answered too.
        send("Runtime.evaluate", {{"expression", "document.readyState"}});
      },
      true);
}

void Browser::PageReady() {
  // The setup took several round trips, during which the host may have destroyed its window.
  if (!IsWindow(parent_)) {
    FailController(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
    return;
  }
  view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds_.left, bounds_.top,
                          bounds_.right - bounds_.left, bounds_.bottom - bounds_.top, parent_, nullptr, ThisModule(),
                          nullptr);
  if (view_ == nullptr) {
    FailController(HRESULT_FROM_WIN32(GetLastError()));
    return;
  }
  // Set after creation, so messages sent while the window is being made get default handling in
  // ViewProc. The controller is then given a shared reference to this browser.
  SetWindowLongPtrW(view_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ComPtr<ICoreWebView2Controller2> created = NewController(self.lock());
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler = std::move(controller_completed_);
  handler->Invoke(S_OK, created.Get());
}

// Does nothing when the handler has already been used, so the various failure paths may all call
// it and the host is still answered once.
void Browser::FailController(HRESULT hr) {
  if (!controller_completed_) return;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler = std::move(controller_completed_);
  handler->Invoke(hr, nullptr);
}

// Raises no event itself. For http and https the event comes from RequestPaused; for other
// schemes, and for HTML given as a string, the posted task plays that part. The HTML is put in a
// data: address as base64, so characters such as "#" or "%" in it are not read as parts of the
// address.
HRESULT Browser::Navigate(const std::string& target, bool from_string) {
  std::string url = target;
  if (from_string) {
    url = "data:text/html;charset=utf-8;base64," + Base64(target);
  } else {
    const std::string scheme = Scheme(target);
    if (scheme.empty()) return E_INVALIDARG;
    if (scheme == "http" || scheme == "https") {
      // Chromium pauses the document's request: NavigationStarting comes
      // from there, as for the page's own navigations.
      Send("Page.navigate", {{"url", url}});
      return S_OK;
    }
  }
  // No request to pause (data:, about:): the event is raised here, later,
  // and the navigation follows only if the host lets it.
  Post([this, url] {
    if (closed_) return;
    auto state = std::make_shared<NavigationStartingState>();
    state->uri = url;
    state->navigation_id = next_navigation_++;
    // There is no network id to use as a key here, so one is made from the navigation id:
    // navigation 3 is stored as "host:3".
    const std::string key = "host:" + std::to_string(state->navigation_id);
    navigations_[key] = Navigation{state->navigation_id, false, 0, url, std::nullopt};
    if (webview != nullptr) {
      ComPtr<ICoreWebView2> sender = webview;
      ComPtr<ICoreWebView2NavigationStartingEventArgs> args = NewNavigationStartingArgs(state);
      for (const auto& handler : Snapshot(navigation_starting)) handler->Invoke(sender.Get(), args.Get());
    }
    if (closed_) return;
    if (state->cancel) {
      navigations_[key].completed = true;
      const std::uint64_t id = state->navigation_id;
      Post([this, id] { CompleteNavigation(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0); });
      return;
    }
    // Set before the command goes out, so that the commit and load events it causes find this
    // entry and complete it.
    current_request_ = key;
    Send("Page.navigate", {{"url", url}});
  });
  return S_OK;
}

HRESULT Browser::Reload() {
  // S_OK says that the command was passed on. What comes of it reaches the host through the
  // navigation events.
  Send("Page.reload", Json::object());
  return S_OK;
}

HRESULT Browser::Stop() {
  Send("Page.stopLoading", Json::object());
  return S_OK;
}

// The host gets an id counted here, and document_scripts_ maps it to Chromium's own identifier,
// which RemoveDocumentScript needs. Nothing is recorded on failure, and the handler gets E_FAIL
// with a null id.
HRESULT Browser::AddDocumentScript(const std::string& script,
                                   ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler) {
  Send("Page.addScriptToEvaluateOnNewDocument", {{"source", script}}, [this, handler](const Json& reply) {
    const Json result = reply.value("result", Json::object());
    const bool ok = result.is_object() && result.value("identifier", Json()).is_string();
    std::string id;
    if (ok) {
      id = std::to_string(next_script_++);
      document_scripts_[id] = result["identifier"].get<std::string>();
    }
    if (!handler) return;
    const std::wstring wide = ToWide(id);
    handler->Invoke(ok ? S_OK : E_FAIL, ok ? wide.c_str() : nullptr);
  });
  return S_OK;
}

HRESULT Browser::RemoveDocumentScript(const std::string& id) {
  auto found = document_scripts_.find(id);
  // An unknown id, or one already removed, is no error: there is nothing left to do.
  if (found == document_scripts_.end()) return S_OK;
  Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", found->second}});
  document_scripts_.erase(found);
  return S_OK;
}

HRESULT Browser::ExecuteScript(const std::string& script, ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler) {
  // The result comes back as JSON text: the script 1+1 gives 2, and a string keeps its quotes. A
  // promise is not waited for. A script that throws still completes with S_OK, its result being
  // null; only a failed command gives an error code.
  Send("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}, {"awaitPromise", false}},
       [handler](const Json& reply) {
         if (!handler) return;
         if (reply.contains("error")) {
           handler->Invoke(reply["error"].value("code", 0) == -1 ? kClosed : E_FAIL, L"null");
           return;
         }
         // What cannot be written as JSON (undefined, a throw, NaN) is null.
         std::string json = "null";
         const Json result = reply.value("result", Json::object());
         if (result.is_object() && !result.contains("exceptionDetails")) {
           const Json value = result.value("result", Json::object());
           if (value.is_object() && value.contains("value")) {
             // Text that is not valid UTF-8 is replaced instead of throwing out of the reply.
             json = value["value"].dump(-1, ' ', false, Json::error_handler_t::replace);
           }
         }
         const std::wstring wide = ToWide(json);
         handler->Invoke(S_OK, wide.c_str());
       });
  return S_OK;
}

HRESULT Browser::PostWebMessage(const std::string& json) {
  // The JSON is placed in the script as an expression, so it must be complete, valid JSON. The
  // test for the dispatcher in the script makes the call do nothing in a document where the shim
  // has not run.
  if (!web_messages_) return E_INVALIDARG;
  Send("Runtime.evaluate", {{"expression", "void (globalThis[" + ScriptString(dispatcher_) + "] && globalThis[" +
                                               ScriptString(dispatcher_) + "](" + json + "))"}});
  return S_OK;
}

void Browser::SetBounds(RECT bounds) {
  bounds_ = bounds;
  if (view_ != nullptr) {
    MoveWindow(view_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
  }
  ApplyMetrics();
}

void Browser::ApplyMetrics() {
  // At least one pixel each way is sent, because Chromium takes zero as no override and would go
  // back to its own size. Bounds of 0 by 0, as a minimised host may give, become 1 by 1.
  const long width = bounds_.right - bounds_.left;
  const long height = bounds_.bottom - bounds_.top;
  Send("Emulation.setDeviceMetricsOverride", {{"width", width > 0 ? width : 1},
                                              {"height", height > 0 ? height : 1},
                                              {"deviceScaleFactor", 1},
                                              {"mobile", false}});
}

void Browser::SetVisible(bool visible) {
  visible_ = visible;
  if (view_ != nullptr) ShowWindow(view_, visible ? SW_SHOW : SW_HIDE);
}

HRESULT Browser::SetBackground(COREWEBVIEW2_COLOR color) {
  // The runtime supports opaque and fully transparent only.
  if (color.A != 0 && color.A != 255) return E_INVALIDARG;
  background_ = color;
  ApplyBackground();
  if (view_ != nullptr) InvalidateRect(view_, nullptr, FALSE);
  return S_OK;
}

void Browser::ApplyBackground() {
  // The runtime counts alpha from 0 to 255, DevTools from 0 to 1: 255 becomes 1.0 and 0 stays 0.0.
  Send("Emulation.setDefaultBackgroundColorOverride",
       {{"color", {{"r", background_.R}, {"g", background_.G}, {"b", background_.B}, {"a", background_.A / 255.0}}}});
}

void Browser::SetScriptEnabled(bool enabled) {
  Send("Emulation.setScriptExecutionDisabled", {{"value", !enabled}});
}

void Browser::MoveFocus() {
  if (view_ != nullptr) SetFocus(view_);
}

void Browser::CloseController() {
  // Set first, so Send drops later commands, Admit answers kClosed, and OnClosed knows that the
  // host wanted this and reports no failed process. Replies still open are failed there when the
  // link reports its end.
  closed_ = true;
  if (view_ != nullptr) {
    SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
    DestroyWindow(view_);
    view_ = nullptr;
  }
  if (link_) link_->Close();
}

}  // namespace standin
