#pragma once

// A WebView2 runtime stand-in whose browser is Debian's Chromium, headless,
// driven over the DevTools protocol through a Linux-side relay. Test code:
// it is never shipped, and it shares nothing with the product's embedding,
// so a wrong assumption on either side shows in a test instead of agreeing
// with itself.
//
// One thread owns everything: the one that called the entry point. The
// relay's socket is read on a thread of its own, which only frames, parses
// and decodes; what it reads is handed to the owning thread through a
// message-only window, so every event and completion runs from that thread's
// message dispatching and never inside the call that caused it.

#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "uuids.h"

namespace standin {

using Json = nlohmann::json;
using Microsoft::WRL::ComPtr;

// What the runtime answers once its browser process has gone:
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
inline constexpr HRESULT kClosed = static_cast<HRESULT>(0x8007139F);

std::string ToUtf8(const wchar_t* text);
std::wstring ToWide(const std::string& text);
// A copy in COM task memory, as the runtime hands strings out; null when out
// of memory.
wchar_t* TaskString(const std::string& text);
// `text` as a JavaScript string literal.
std::string ScriptString(const std::string& text);

// The page's Notification API, at every document's start: its calls go out
// through `binding`, the stand-in's answers come in through `dispatcher`.
std::string NotificationShim(const std::string& binding, const std::string& dispatcher);

// A decoded page image: rows top-down, 32-bit BGRA.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// What the reader thread hands to the owning thread.
struct Inbound {
  enum class Kind { kConnected, kMessage, kFrame, kClosed };
  Kind kind = Kind::kMessage;
  Json message;                  // kMessage
  std::shared_ptr<Frame> frame;  // kFrame
  std::string why;               // kClosed: what ended the link
};

// The connection to the browser: a listening socket on 127.0.0.1, the relay
// started as a Linux process that connects to it and starts Chromium, and the
// thread that reads the connection.
class CdpLink {
 public:
  struct Launch {
    std::wstring python;
    std::wstring relay;
    std::string user_data_dir;  // Unix path
    std::wstring extra_args;    // appended to the relay's command line as they are
    std::wstring log;           // Unix path of Chromium's log; empty: none
  };

  // Starts the relay; the first inbound item is kConnected or kClosed.
  // `wake` is posted to `window` whenever items are waiting.
  static std::unique_ptr<CdpLink> Start(const Launch& launch, HWND window, UINT wake, HRESULT* failure);
  ~CdpLink();

  // From any thread; false once the link has closed.
  bool Send(const Json& message);
  std::deque<Inbound> Take();
  // Ends the connection: the relay then ends the browser.
  void Close();

 private:
  CdpLink() = default;
  void Read();
  void Push(Inbound item);
  bool SendText(const std::string& text);

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET socket_ = INVALID_SOCKET;
  HWND window_ = nullptr;
  UINT wake_ = 0;
  std::mutex send_mutex_;
  std::mutex inbound_mutex_;
  std::deque<Inbound> inbound_;
  bool wake_posted_ = false;
  std::atomic<bool> closed_{false};
  std::thread reader_;
};

// Decodes a base64 PNG into BGRA pixels with the system's imaging component.
std::shared_ptr<Frame> DecodePng(const std::string& base64);

// Takes over the one reference a new object starts with (mingw-w64's
// ComPtr::Attach adds one of its own).
template <typename Interface>
ComPtr<Interface> Adopt(Interface* fresh) {
  ComPtr<Interface> pointer;
  *pointer.ReleaseAndGetAddressOf() = fresh;
  return pointer;
}

// A page's notification, shared by its COM object and the browser.
struct PageNotification {
  std::uint64_t id = 0;      // the stand-in's
  std::int64_t context = 0;  // the document that made it
  std::int64_t page_id = 0;  // the page's own number for it
  std::string origin, title, body, tag, language, icon, badge, image;
  COREWEBVIEW2_TEXT_DIRECTION_KIND direction = COREWEBVIEW2_TEXT_DIRECTION_KIND_DEFAULT;
  bool silent = false, requires_interaction = false, renotify = false;
  double timestamp = 0;
  bool handled = false;  // the host's Handled, read when its handlers are done
  bool shown = false;
  bool closed = false;
  bool gone = false;  // its document has gone
  std::map<std::int64_t, ComPtr<ICoreWebView2NotificationCloseRequestedEventHandler>> close_handlers;
};

// What an event with a deferral waits for: the handlers' return and every
// deferral taken in them completed; then `decide` runs, once.
struct Decision {
  int deferrals = 0;
  bool handlers_done = false;
  bool decided = false;
  std::function<void()> decide;
  void Check() {
    if (!handlers_done || deferrals > 0 || decided) return;
    decided = true;
    if (decide) decide();
  }
};

// The browser behind one environment: the link, the page target, the state
// of its navigations, and the host's event handlers.
class Browser {
 public:
  Browser(DWORD thread, std::string user_data_dir,
          ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> completed);
  ~Browser();

  // Starts the relay; a failure is the entry point's result.
  HRESULT Start();
  // The environment object, kept until it is handed to the host.
  void SetUndeliveredEnvironment(ComPtr<ICoreWebView2Environment> environment) {
    undelivered_environment_ = std::move(environment);
  }

  // Set by whoever made the browser: the objects it creates share it.
  std::weak_ptr<Browser> self;

  DWORD thread() const { return thread_; }
  bool closed() const { return closed_; }
  // The answer for a call on one of the browser's objects: wrong thread,
  // closed browser, or S_OK to go on.
  HRESULT Admit() const;
  // Runs `task` later from the owning thread's message dispatching.
  void Post(std::function<void()> task);

  // `background`: the colour the controller's options gave, which its first
  // frame already has.
  HRESULT CreateController(HWND parent, ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler,
                           std::optional<COREWEBVIEW2_COLOR> background = std::nullopt);
  // The controller options this browser's environment made and someone still
  // holds: the only ones a controller is created with.
  std::vector<const void*> controller_options;

  // Calls from the objects, already admitted.
  HRESULT Navigate(const std::string& url, bool from_string);
  HRESULT Reload();
  HRESULT AddDocumentScript(const std::string& script,
                            ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler);
  HRESULT RemoveDocumentScript(const std::string& id);
  HRESULT ExecuteScript(const std::string& script, ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler);
  HRESULT PostWebMessage(const std::string& json);
  HRESULT Stop();
  void SetBounds(RECT bounds);
  RECT bounds() const { return bounds_; }
  void SetVisible(bool visible);
  bool visible() const { return visible_; }
  HRESULT SetBackground(COREWEBVIEW2_COLOR color);
  COREWEBVIEW2_COLOR background() const { return background_; }
  void SetScriptEnabled(bool enabled);
  void SetWebMessageEnabled(bool enabled) { web_messages_ = enabled; }
  // Off: a failed navigation's document is blank, not Chromium's error page.
  void SetErrorPageEnabled(bool enabled) { error_page_ = enabled; }
  void MoveFocus();
  void CloseController();
  const std::string& url() const { return url_; }
  const std::string& title() const { return title_; }
  HWND parent() const { return parent_; }
  // A notification's Report* (its checks passed): the page's event of that
  // name ("show", "click", "close") in the document that made it.
  void NotificationReport(PageNotification& notification, const char* event);
  // Every line goes to the trace (TARNWICK_CHROMIUM_TRACE), when there is one.
  void Trace(const char* direction, const std::string& what);

  // Handlers by event, with their tokens.
  template <typename Handler>
  struct Handlers {
    std::map<std::int64_t, ComPtr<Handler>> registered;
  };
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed;
  Handlers<ICoreWebView2DocumentTitleChangedEventHandler> title_changed;
  Handlers<ICoreWebView2ServerCertificateErrorDetectedEventHandler> certificate_error;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
  Handlers<ICoreWebView2NotificationReceivedEventHandler> notification_received;
  std::int64_t next_token = 1;

  // Events that Chromium gives no counterpart for: registrations are kept so
  // that remove works, but nothing is ever raised.
  std::map<std::int64_t, ComPtr<IUnknown>> silent_handlers;

  // The browser's window inside the host's.
  LRESULT ViewMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT NotifyMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // The objects, while they live (they own the browser, not it them).
  ICoreWebView2Environment* environment = nullptr;
  ICoreWebView2Controller2* controller = nullptr;
  ICoreWebView2* webview = nullptr;

 private:
  using Reply = std::function<void(const Json& reply)>;
  void Send(const std::string& method, Json params, Reply reply = nullptr, bool browser_level = false);
  void Drain();
  void OnConnected();
  void OnMessage(const Json& message);
  void OnBrowserEvent(const std::string& method, const Json& params);
  void OnPageEvent(const std::string& method, const Json& params);
  void OnFrame(std::shared_ptr<Frame> frame);
  void OnClosed(const std::string& why);
  void AttachPage(const std::string& target_id);
  void PageReady();
  void FailController(HRESULT hr);

  void RequestPaused(const Json& params);
  void CompleteNavigation(std::uint64_t id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);
  void RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // The main frame's new document has committed.
  void RaiseContentLoading(std::uint64_t navigation_id);
  void RaiseNewWindow(const std::string& uri, bool user_initiated);
  void RaiseWebMessage(const std::string& source, const std::string& json);
  // A certificate the browser does not trust (Security.certificateError).
  void CertificateError(const Json& params);
  // The page's Notification API (its own binding): a permission asked for,
  // a notification made, one the page closed.
  void NotificationCall(std::int64_t context, const Json& message);
  void AskNotificationPermission(std::int64_t context, bool user_initiated);
  void RaiseNotification(std::int64_t context, const Json& message);
  void PageCloseNotification(std::int64_t context, std::int64_t page_id);
  // The document's end: its notifications go with it, unreported.
  void DocumentGone(std::int64_t context);
  void Dispatch(std::int64_t context, const Json& message);
  void ApplyMetrics();
  void ApplyBackground();
  void Input(const std::string& method, Json params);
  void MouseInput(const char* type, LPARAM position, const char* button, int clicks, WPARAM keys);

  DWORD thread_;
  std::string user_data_dir_;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> environment_completed_;
  ComPtr<ICoreWebView2Environment> undelivered_environment_;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controller_completed_;
  HWND notify_ = nullptr;
  HWND parent_ = nullptr;
  HWND view_ = nullptr;
  std::unique_ptr<CdpLink> link_;
  bool connected_ = false;
  bool closed_ = false;
  std::deque<std::function<void()>> posted_;
  // TARNWICK_CHROMIUM_TRACE: every command sent and every message received,
  // by method, with the time; for finding out what Chromium was doing.
  FILE* trace_ = nullptr;

  std::int64_t next_command_ = 1;
  std::map<std::int64_t, Reply> replies_;
  std::string target_id_;
  std::string session_id_;
  std::string binding_;
  std::string dispatcher_;
  std::string notify_binding_;
  std::string notify_dispatcher_;

  // The page.
  std::string url_ = "about:blank";
  std::string title_;
  struct Context {
    std::string frame_id;
    bool is_default = false;
    std::string url;     // the document the context belongs to
    std::string origin;  // as Chromium gives it: scheme, host and a port other than the scheme's
    // The document's notifications permission, as its page sees it.
    std::string permission = "default";
  };
  std::map<std::int64_t, Context> contexts_;
  struct Navigation {
    std::uint64_t id = 0;
    bool completed = false;
    int http_status = 0;
    std::string url;  // the request's address, the redirect's last
    // A certificate error refused on the way: the status it completes with.
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> certificate;
  };
  std::map<std::string, Navigation> navigations_;  // by the request's network id
  std::uint64_t next_navigation_ = 1;
  std::string current_request_;                   // the network id of the navigation let through last
  std::map<std::string, bool> gestures_;          // by network id: whether the document request had a user gesture
  std::map<std::string, Json> held_for_gesture_;  // paused document requests whose gesture is not told yet
  std::map<std::string, std::string> document_scripts_;  // our id -> Chromium's identifier
  std::int64_t next_script_ = 1;
  // The page's notifications not closed yet, by the stand-in's number.
  struct LiveNotification {
    std::shared_ptr<PageNotification> state;
    ComPtr<ICoreWebView2Notification> object;
  };
  std::map<std::uint64_t, LiveNotification> notifications_;
  std::uint64_t next_notification_ = 1;

  // What the host set.
  RECT bounds_{};
  bool visible_ = true;
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  bool web_messages_ = true;
  bool error_page_ = true;

  std::shared_ptr<Frame> frame_;
};

// A call on one of the browser's objects is admitted first: the owning
// thread only, nothing but the refusal once the browser process has gone.
#define STANDIN_ADMIT(browser)                  \
  do {                                          \
    const HRESULT admitted = (browser).Admit(); \
    if (admitted != S_OK) return admitted;      \
  } while (0)

// An admitted getter's answer, as the runtime fills its out-parameter.
template <typename T>
HRESULT Give(const Browser& browser, T value, T* out) {
  STANDIN_ADMIT(browser);
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}
inline HRESULT GiveFlag(const Browser& browser, bool value, BOOL* out) {
  return Give<BOOL>(browser, value ? TRUE : FALSE, out);
}
// A string in COM task memory.
HRESULT GiveText(const Browser& browser, const std::string& text, LPWSTR* out);

// The COM objects: thin, each forwards to its browser after admitting the call.
template <typename Top, typename... Also>
class ComObject : public Top {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(Top) || ((iid == __uuidof(Also)) || ...)) {
      *out = static_cast<Top*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE): also the runtime's answer to a
// notification's report out of order.
inline constexpr HRESULT kInvalidState = kClosed;

ComPtr<ICoreWebView2Environment> NewEnvironment(std::shared_ptr<Browser> browser);
ComPtr<ICoreWebView2Controller2> NewController(std::shared_ptr<Browser> browser);

// Event arguments.
struct NavigationStartingState {
  std::string uri;
  bool user_initiated = false;
  bool redirected = false;
  bool cancel = false;
  std::uint64_t navigation_id = 0;
};
ComPtr<ICoreWebView2NavigationStartingEventArgs> NewNavigationStartingArgs(
    std::shared_ptr<NavigationStartingState> state);
ComPtr<ICoreWebView2NavigationCompletedEventArgs> NewNavigationCompletedArgs(bool success,
                                                                             COREWEBVIEW2_WEB_ERROR_STATUS status,
                                                                             int http_status,
                                                                             std::uint64_t navigation_id);
struct NewWindowState {
  std::string uri;
  bool user_initiated = false;
  bool handled = false;
  ComPtr<ICoreWebView2> new_window;
};
ComPtr<ICoreWebView2NewWindowRequestedEventArgs> NewNewWindowArgs(std::shared_ptr<NewWindowState> state);
ComPtr<ICoreWebView2WebMessageReceivedEventArgs> NewWebMessageArgs(std::string source, std::string json);
ComPtr<ICoreWebView2ProcessFailedEventArgs> NewProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
ComPtr<ICoreWebView2ContentLoadingEventArgs> NewContentLoadingArgs(std::uint64_t navigation_id);

// A deferral of `decision`, completed on the browser's thread; GetDeferral's
// answer with one, after the call is admitted.
ComPtr<ICoreWebView2Deferral> NewDeferral(std::shared_ptr<Browser> browser, std::shared_ptr<Decision> decision);
HRESULT GiveDeferral(const std::shared_ptr<Browser>& browser, const std::shared_ptr<Decision>& decision,
                     ICoreWebView2Deferral** out);
struct CertificateErrorState {
  std::string uri;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};
ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventArgs> NewCertificateErrorArgs(
    std::shared_ptr<Browser> browser, std::shared_ptr<CertificateErrorState> state, std::shared_ptr<Decision> decision);
struct PermissionState {
  std::string uri;
  bool user_initiated = false;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  bool handled = false;
  bool saves_in_profile = true;
};
ComPtr<ICoreWebView2PermissionRequestedEventArgs> NewPermissionArgs(std::shared_ptr<Browser> browser,
                                                                    std::shared_ptr<PermissionState> state,
                                                                    std::shared_ptr<Decision> decision);
ComPtr<ICoreWebView2Notification> NewNotification(std::shared_ptr<Browser> browser,
                                                  std::shared_ptr<PageNotification> state);
ComPtr<ICoreWebView2NotificationReceivedEventArgs> NewNotificationArgs(std::shared_ptr<Browser> browser,
                                                                       std::shared_ptr<PageNotification> state,
                                                                       ComPtr<ICoreWebView2Notification> notification,
                                                                       std::shared_ptr<Decision> decision);

// The registered message a test posts to the browser's window: the page's
// renderer crashes (wParam 0), or the browser process does (wParam 1).
inline constexpr wchar_t kCrashMessageName[] = L"TarnwickChromiumStandInCrash";
inline constexpr wchar_t kViewClass[] = L"TarnwickChromiumView";
// The registered message a test posts to the browser's window to have the
// page's text (document.body.innerText) written to the trace, as one JSON
// string on a line "<time> text <string>".
inline constexpr wchar_t kTextMessageName[] = L"TarnwickChromiumStandInText";
// A page message that starts with this is sent straight back to the page by
// the stand-in, through the same evaluation PostWebMessageAsString uses, and
// the host never sees it: the floor of a page call's round trip.
inline constexpr char kEchoPrefix[] = "tarnwick-standin-echo:";
// The protocol's own floor: the echo and then a second evaluation, the one
// that settles the page's promise, as the host's echo and reply script do.
inline constexpr char kEchoAndSettlePrefix[] = "tarnwick-standin-echo2:";

}  // namespace standin
