#include "webview2/edge/chromium.h"

#include <exception>
#include <utility>

#include "webview2/base/log.h"
#include "webview2/base/utf16.h"
#include "webview2/bridge/msgcb.h"
#include "webview2/edge/handler.h"
#include "webview2/edge/route.h"
#include "webview2/webviewloader/module.h"

namespace webview2::edge {

namespace {

// NUL-terminated UTF-16 for the runtime, or why not: a NUL inside the text
// would cut it short on the other side.
Result<std::wstring> ToRuntimeText(std::string_view text, const char* what) {
  std::optional<std::u16string> converted = w32::StringToUtf16(text);
  if (converted) return {std::wstring(converted->begin(), converted->end()), Error()};
  return {std::wstring(),
          Error(std::string(what) + " contains a NUL character at byte " + std::to_string(text.find('\0')))};
}

std::string Hex8(HRESULT hr) {
  return log::Hex8(static_cast<std::uint32_t>(hr));
}

// The runtime's answer to "where is it installed" when it is not: the lookup
// found no registry entry or no runtime folder. Anything else (access denied,
// a broken profile folder) is a different fault, and telling that user to
// install the runtime would send them the wrong way.
Error RuntimeAnswer(std::string message, HRESULT result) {
  Error error = Error::HResult(std::move(message), static_cast<std::uint32_t>(result));
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
    return error.Marked(Mark::RuntimeMissing);
  }
  return error;
}

// The value of an environment variable; empty when it is unset.
std::wstring EnvironmentVariable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size it needs, terminator included
  }
}

// The profile folder Embed passes to the runtime, or why there is none.
Result<std::wstring> DataFolder(const std::string& data_path) {
  if (!data_path.empty()) return ToRuntimeText(data_path, "the data folder");
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A full buffer means the path was cut: its last element is not the name.
  if (length == 0 || length >= MAX_PATH) {
    return {std::wstring(), Error("the program's own path cannot be read for its data folder")};
  }
  const std::wstring executable(path, length);
  const std::size_t slash = executable.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? executable : executable.substr(slash + 1);
  std::wstring folder = EnvironmentVariable(L"AppData");
  if (folder.empty()) return {name, Error()};
  if (folder.back() != L'\\' && folder.back() != L'/') folder.push_back(L'\\');
  return {folder + name, Error()};
}

// A completion handler that hands the runtime's answer to `completed` while
// the Chromium lives and has not failed; after that the answer changes
// nothing, since the runtime may complete long after we stopped waiting.
template <typename HandlerInterface, typename Created>
ComPtr<HandlerInterface> CompletionHandler(const IID& iid, const std::shared_ptr<Chromium*>& link,
                                           HRESULT (Chromium::*completed)(HRESULT, Created*) noexcept) {
  return MakeHandler<HandlerInterface>(iid, [link, completed](HRESULT result, Created* created) noexcept -> HRESULT {
    Chromium* target = *link;
    if (target == nullptr || target->CurrentState() == Chromium::State::Failed) return S_OK;
    return (target->*completed)(result, created);
  });
}

// The opaque colour 0xRRGGBB.
constexpr COREWEBVIEW2_COLOR OpaqueColor(std::uint32_t rgb) noexcept {
  return {255, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)};
}

}  // namespace

Chromium::Chromium(HostOptions options, HostLink host)
    : link_(std::make_shared<Chromium*>(this)),
      options_(std::move(options)),
      host_(std::move(host)),
      zoom_(options_.Zoom.value_or(1.0)) {}

// The handlers stop reaching this object first: the runtime may still hold
// them, and releasing the controller closes the browser, which can call them.
Chromium::~Chromium() {
  *link_ = nullptr;
  routes_.clear();
}

Result<ComPtr<ICoreWebView2Settings>> Chromium::GetSettings() const {
  if (!webview_) return {nullptr, Error("the browser is not ready")};
  return GetInterface(webview_.Get(), &ICoreWebView2::get_Settings);
}

Error Chromium::RequestEnvironment() {
  const Result<std::wstring> folder = DataFolder(options_.DataPath);
  if (folder.err) return folder.err;
  const auto completed = CompletionHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, link_, &Chromium::EnvironmentCompleted);
  const auto [result, err] =
      webviewloader::CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.value.c_str(), nullptr, completed.Get());
  // One line, as the loader's answer has always been logged; its code stays.
  if (err) return Error("Error calling Webview2Loader: " + err.message(), err.codeKind(), err.code());
  // Only S_OK: a success code such as S_FALSE promises no completion.
  if (result != S_OK) return RuntimeAnswer("Result: " + Hex8(result), result);
  return Error();
}

void Chromium::Fail(Error error) noexcept {
  if (state_ == State::Failed) return;
  const bool waiting = state_ == State::Waiting;
  failure_ = std::move(error);
  state_ = State::Failed;
  // Embed's wait sees the failure itself; after it, the host's loop is told.
  if (!waiting) ::PostQuitMessage(1);
}

Error Chromium::Embed(HWND window) {
  hwnd_ = window;
  if (Error e = RequestEnvironment()) return Error(kNotCreatedMessage, e);

  state_ = State::Waiting;
  MSG message{};
  while (state_ == State::Waiting && !webview_) {
    if (::GetMessageW(&message, nullptr, 0, 0) == 0) {
      // The loop was asked to end before the browser arrived: the user closed
      // the window (it is gone by the time the quit comes), or someone ended
      // the loop. Whatever the runtime delivers later is ignored, and the
      // quit message goes back into the queue for the loop that owns it.
      state_ = State::Abandoned;
      quit_during_startup_ = true;
      closed_during_startup_ = !::IsWindow(hwnd_);
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return Error();
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (state_ == State::Failed) return failure_;

  // The page's call bridge posts through it, in every document, first.
  state_ = State::Ready;
  Apply({HeldCall::Kind::Init, ToRuntimeText(kPageBridgeScript, "the page bridge").value});
  // Calls that came in while we waited (the host's queue is drained by the
  // same dispatching).
  ApplyHeld();
  return Error();
}

void Chromium::ApplyHeld() {
  std::vector<HeldCall> pending = std::exchange(held_, {});
  for (const HeldCall& call : pending) Apply(call);
}

// The browser reports the outcome of these through its events (navigation,
// document creation), not through the call: a call it refuses leaves a line
// in the log and changes nothing else, as a refused navigation would.
void Chromium::Apply(const HeldCall& call) {
  if (call.document && *call.document != document_) return;
  HRESULT hr = S_OK;
  const char* what = "";
  switch (call.kind) {
    case HeldCall::Kind::Navigate:
      hr = webview_->Navigate(call.text.c_str());
      what = "Navigate";
      break;
    case HeldCall::Kind::NavigateToString:
      hr = webview_->NavigateToString(call.text.c_str());
      what = "NavigateToString";
      break;
    case HeldCall::Kind::Init:
      document_scripts_.push_back(call.text);
      hr = webview_->AddScriptToExecuteOnDocumentCreated(call.text.c_str(), nullptr);
      what = "AddScriptToExecuteOnDocumentCreated";
      break;
    case HeldCall::Kind::Eval:
      hr = webview_->ExecuteScript(call.text.c_str(), nullptr);
      what = "ExecuteScript";
      break;
  }
  if (Error err = Check(hr)) log::Println(std::string("Warning: the browser refused ") + what + ": " + err.message());
}

void Chromium::Queue(HeldCall::Kind kind, std::string_view text, const char* what, const char* refused,
                     std::optional<std::uint64_t> in_document) {
  Result<std::wstring> converted = ToRuntimeText(text, what);
  if (converted.err) {
    if (refused != nullptr) {
      log::Println(std::string(refused) + converted.err.message());
    } else {
      // A script the program itself made that cannot reach the page: nothing
      // it expects from the page will come.
      Fail(converted.err);
    }
    return;
  }
  HeldCall call{kind, std::move(converted.value), in_document};
  if (Live()) {
    Apply(call);
  } else {
    held_.push_back(std::move(call));
  }
}

void Chromium::Navigate(std::string_view url) {
  Queue(HeldCall::Kind::Navigate, url, "the URL", "Warning: navigation refused: ");
}

void Chromium::NavigateToString(std::string_view html) {
  Queue(HeldCall::Kind::NavigateToString, html, "the page", "Warning: page refused: ");
}

void Chromium::Init(std::string_view script) {
  Queue(HeldCall::Kind::Init, script, "the script", "Warning: document script refused: ");
}

void Chromium::Eval(std::string_view script) {
  Queue(HeldCall::Kind::Eval, script, "the script", nullptr);
}

void Chromium::EvalInDocument(std::string_view script, std::uint64_t in_document) {
  if (in_document != document_) return;
  Queue(HeldCall::Kind::Eval, script, "the script", nullptr, in_document);
}

void Chromium::Focus() {
  if (controller_ && (state_ == State::Waiting || state_ == State::Ready)) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  } else {
    focus_on_ready_ = true;
  }
}

// Until a new browser has replaced a closed one, nothing is asked of the
// closed one: the new browser is fitted to the window when it arrives.
Error Chromium::NotifyParentWindowPositionChanged() {
  if (!controller_ || state_ == State::Restarting) return Error();
  return Check(controller_->NotifyParentWindowPositionChanged());
}

void Chromium::Resize() {
  if (!controller_ || state_ == State::Restarting) return;
  // A minimised window's client area is empty: a page fitted to it reflows
  // to nothing and loses its scroll positions.
  if (::IsIconic(hwnd_)) return;
  RECT bounds{};
  ::GetClientRect(hwnd_, &bounds);
  controller_->put_Bounds(bounds);
}

void Chromium::SetVisible(bool visible) {
  visible_ = visible;
  if (!controller_ || state_ == State::Restarting || state_ == State::Failed) return;
  ApplyVisibility();
}

void Chromium::ApplyVisibility() {
  if (Error e = Check(controller_->put_IsVisible(visible_ ? TRUE : FALSE))) {
    log::Println("Warning: the browser's visibility was refused: " + e.message());
  }
}

std::string Chromium::Url() const {
  if (Live()) {
    const Result<std::string> shown = GetString(webview_.Get(), &ICoreWebView2::get_Source);
    if (!shown.err) return shown.value;
  }
  return last_allowed_url_ ? ToUtf8(last_allowed_url_->c_str()) : std::string();
}

void Chromium::RememberAllowedNavigation(std::string_view uri) {
  if (std::optional<std::u16string> text = w32::StringToUtf16(uri)) {
    last_allowed_url_ = std::wstring(text->begin(), text->end());
  }
}

HRESULT Chromium::EnvironmentCompleted(HRESULT result, ICoreWebView2Environment* created) noexcept {
  if (state_ == State::Abandoned) return S_OK;
  // The user closed the window while the runtime was starting: there is
  // nothing to put a browser into, and the quit message on its way ends the
  // wait as a close.
  if (!::IsWindow(hwnd_)) return S_OK;
  if (FAILED(result) || created == nullptr) {
    const HRESULT code = FAILED(result) ? result : E_POINTER;
    Fail(RuntimeAnswer("Creating environment failed with " + Hex8(code), code));
    return S_OK;
  }
  environment_ = created;
  // Once per browser, the first browser's and each one after a restart: which
  // runtime a user's report came from.
  const Result<std::string> version =
      GetString(environment_.Get(), &ICoreWebView2Environment::get_BrowserVersionString);
  log::Note("WebView2 runtime " + (version.err ? "unknown (" + version.err.message() + ")" : version.value));
  const auto completed = CompletionHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, link_, &Chromium::ControllerCompleted);
  // A refusal here means no controller completion will ever come; waiting
  // for it would hang the start-up.
  const HRESULT requested = RequestController(completed.Get());
  if (FAILED(requested)) ControllerFailed(requested);
  return S_OK;
}

// Where the runtime takes the window's colour with the request
// (ControllerOptions3), the browser's very first frame is that colour;
// otherwise the controller gets it once it exists (ApplyBackgroundColor).
HRESULT Chromium::RequestController(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) {
  background_given_at_creation_ = false;
  if (options_.MainWindow.Background) {
    ComPtr<ICoreWebView2Environment10> environment10;
    ComPtr<ICoreWebView2ControllerOptions> options;
    ComPtr<ICoreWebView2ControllerOptions3> options3;
    if (SUCCEEDED(environment_.As(&environment10)) && environment10 &&
        SUCCEEDED(environment10->CreateCoreWebView2ControllerOptions(options.GetAddressOf())) && options &&
        SUCCEEDED(options.As(&options3)) && options3 &&
        SUCCEEDED(options3->put_DefaultBackgroundColor(OpaqueColor(*options_.MainWindow.Background)))) {
      background_given_at_creation_ = true;
      return environment10->CreateCoreWebView2ControllerWithOptions(hwnd_, options.Get(), completed);
    }
  }
  return environment_->CreateCoreWebView2Controller(hwnd_, completed);
}

HRESULT Chromium::ControllerCompleted(HRESULT result, ICoreWebView2Controller* created) noexcept {
  if (state_ == State::Abandoned) return S_OK;
  // A controller refused because its window was destroyed meanwhile is the
  // user's close, not a failure of the runtime.
  if (FAILED(result) && !::IsWindow(hwnd_)) return S_OK;
  if (FAILED(result) || created == nullptr) {
    ControllerFailed(FAILED(result) ? result : E_POINTER);
    return S_OK;
  }
  controller_ = created;
  // First of all, before anything can draw: the runtime's white otherwise
  // flashes until the first page paints. A colour given with the request is
  // the controller's already.
  if (!background_given_at_creation_) ApplyBackgroundColor();
  ComPtr<ICoreWebView2> core;
  const HRESULT got = controller_->get_CoreWebView2(core.ReleaseAndGetAddressOf());
  if (FAILED(got) || !core) {
    ControllerFailed(FAILED(got) ? got : E_POINTER);
    return S_OK;
  }
  webview_ = std::move(core);
  if (Error e = ApplySettings()) {
    Fail(e);
    return S_OK;
  }
  // A browser without the routes that confine it shows nothing: no page is
  // asked for, and after a restart the last one is not either.
  Result<std::vector<Route>> routes = RegisterRoutes(RouteSite{*this, webview_, controller_, link_});
  if (routes.err) {
    Fail(routes.err);
    return S_OK;
  }
  routes_ = std::move(routes.value);
  // A browser that arrives while the window is minimised starts hidden.
  if (!visible_) ApplyVisibility();

  if (state_ == State::Restarting) FinishRestart();
  if (focus_on_ready_) Focus();
  return S_OK;
}

// The text carries the HRESULT; the error carries no code, since a controller
// refused for a missing file is not a runtime that is missing.
void Chromium::ControllerFailed(HRESULT code) noexcept {
  Fail(Error("Creating controller failed with " + Hex8(code)));
}

Error Chromium::ApplySettings() {
  const Result<ComPtr<ICoreWebView2Settings>> settings = GetSettings();
  if (settings.err) return settings.err;
  const BOOL debug = options_.DebugMode ? TRUE : FALSE;
  if (Error e = Check(settings.value->put_AreDefaultContextMenusEnabled(debug))) return e;
  // The URL bubble over a hovered link belongs to a browser tab, not to an app.
  if (Error e = Check(settings.value->put_IsStatusBarEnabled(debug))) return e;
  return Check(settings.value->put_AreDevToolsEnabled(debug));
}

void Chromium::ApplyBackgroundColor() {
  if (!options_.MainWindow.Background) return;
  ComPtr<ICoreWebView2Controller2> controller2;
  // An older runtime: it paints its own white, which is all it can do.
  if (FAILED(controller_.As(&controller2)) || !controller2) return;
  if (Error e = Check(controller2->put_DefaultBackgroundColor(OpaqueColor(*options_.MainWindow.Background)))) {
    log::Println("Warning: the browser's background colour was refused: " + e.message());
  }
}

}  // namespace webview2::edge
