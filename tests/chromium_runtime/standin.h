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
  void Post(std::function<void()> task);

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
  void Trace(const char* direction, const std::string& what);

  std::int64_t next_command_ = 1;
  std::map<std::int64_t, Reply> replies_;
  std::string target_id_;
  std::string session_id_;
  std::string binding_;
  std::string dispatcher_;

  // The page.
  std::string url_ = "about:blank";
  std::string title_;
  struct Context {
    std::string frame_id;
    bool is_default = false;
    std::string url;  // the document the context belongs to
  };
  std::map<std::int64_t, Context> contexts_;
  struct Navigation {
    std::uint64_t id = 0;
    bool completed = false;
    int http_status = 0;
  };
  std::map<std::string, Navigation> navigations_;  // by the request's network id
  std::uint64_t next_navigation_ = 1;
  std::string current_request_;                   // the network id of the navigation let through last
  std::map<std::string, bool> gestures_;          // by network id: whether the document request had a user gesture
  std::map<std::string, Json> held_for_gesture_;  // paused document requests whose gesture is not told yet
  std::map<std::string, std::string> document_scripts_;  // our id -> Chromium's identifier
  std::int64_t next_script_ = 1;

  // What the host set.
  RECT bounds_{};
  bool visible_ = true;
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  bool web_messages_ = true;
  bool error_page_ = true;

  std::shared_ptr<Frame> frame_;
};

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

// The registered message a test posts to the browser's window: the page's
// renderer crashes (wParam 0), or the browser process does (wParam 1).
inline constexpr wchar_t kCrashMessageName[] = L"TarnwickChromiumStandInCrash";
inline constexpr wchar_t kViewClass[] = L"TarnwickChromiumView";
// A page message that starts with this is sent straight back to the page by
// the stand-in, through the same evaluation PostWebMessageAsString uses, and
// the host never sees it: the floor of a page call's round trip.
inline constexpr char kEchoPrefix[] = "tarnwick-standin-echo:";
// The protocol's own floor: the echo and then a second evaluation, the one
// that settles the page's promise, as the host's echo and reply script do.
inline constexpr char kEchoAndSettlePrefix[] = "tarnwick-standin-echo2:";

}  // namespace standin
