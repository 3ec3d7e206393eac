#include "webview2/edge/chromium.h"

#include <exception>
#include <utility>

#include "webview2/log.h"
#include "webview2/bridge/msgcb.h"
#include "webview2/w32/utf16.h"
#include "webview2/webviewloader/module.h"

namespace webview2::edge {

namespace {

// NUL-terminated UTF-16 for the runtime, or why not: a NUL inside the text
// would cut it short on the other side.
Result<std::wstring> ToRuntimeText(std::string_view text, const char* what) {
  std::optional<std::u16string> converted = w32::StringToUtf16(text);
  if (converted) return {std::wstring(converted->begin(), converted->end()), Error()};
  return {std::wstring(), Error(std::string(what) + " contains a NUL character at byte " +
                                std::to_string(text.find('\0')))};
}

std::string Hex8(HRESULT hr) { return log::Hex8(static_cast<std::uint32_t>(hr)); }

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

}  // namespace

Chromium::Chromium() : link_(std::make_shared<Link>(Link{this})) {
  envCompleted = Bound<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(&Chromium::EnvironmentCompleted);
  controllerCompleted =
      Bound<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(&Chromium::ControllerCompleted);
  webMessageReceived = Bound<ICoreWebView2WebMessageReceivedEventHandler>(&Chromium::MessageReceived);
  permissionRequested = Bound<ICoreWebView2PermissionRequestedEventHandler>(&Chromium::PermissionRequested);
  webResourceRequested = Bound<ICoreWebView2WebResourceRequestedEventHandler>(&Chromium::WebResourceRequested);
  acceleratorKeyPressed = Bound<ICoreWebView2AcceleratorKeyPressedEventHandler>(&Chromium::AcceleratorKeyPressed);
  navigationStarting = Bound<ICoreWebView2NavigationStartingEventHandler>(&Chromium::NavigationStarting);
  navigationCompleted = Bound<ICoreWebView2NavigationCompletedEventHandler>(&Chromium::NavigationCompleted);
  newWindowRequested = Bound<ICoreWebView2NewWindowRequestedEventHandler>(&Chromium::NewWindowRequested);
  processFailed = Bound<ICoreWebView2ProcessFailedEventHandler>(&Chromium::ProcessFailed);
  contextMenuRequested = Bound<ICoreWebView2ContextMenuRequestedEventHandler>(&Chromium::ContextMenuRequested);
}

// The handlers stop reaching this object first: the runtime may still hold
// them, and releasing the controller closes the browser, which can call them.
Chromium::~Chromium() {
  link_->target = nullptr;
  registrations.clear();
}

std::unique_ptr<Chromium> NewChromium() { return std::make_unique<Chromium>(); }

void Chromium::SetPermission(COREWEBVIEW2_PERMISSION_KIND kind, COREWEBVIEW2_PERMISSION_STATE state) {
  permissions[kind] = state;
}

Result<ComPtr<ICoreWebView2Settings>> Chromium::GetSettings() const {
  if (!webview) return {nullptr, Error("the browser is not ready")};
  return GetInterface(webview.Get(), &ICoreWebView2::get_Settings);
}

Result<std::wstring> Chromium::DataFolder() const {
  if (!DataPath.empty()) return ToRuntimeText(DataPath, "the data folder");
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

Error Chromium::RequestEnvironment() {
  const Result<std::wstring> folder = DataFolder();
  if (folder.err) return folder.err;
  const auto [result, err] = webviewloader::CreateCoreWebView2EnvironmentWithOptions(
      nullptr, folder.value.c_str(), nullptr, envCompleted.Get());
  if (err) return Error("Error calling Webview2Loader: " + err.message(), err.code());
  // Only S_OK: a success code such as S_FALSE promises no completion.
  if (result != S_OK) return Error("Result: " + Hex8(result), static_cast<std::uint32_t>(result));
  return Error();
}

void Chromium::Fail(Error error) noexcept {
  if (failure) return;
  failure = std::move(error);
  // Embed's wait sees the failure itself; after it, the host's loop is told.
  if (!waiting) ::PostQuitMessage(1);
}

Error Chromium::Embed(HWND window) {
  hwnd = window;
  if (Error e = RequestEnvironment()) return Error(kNotCreatedMessage, e);

  waiting = true;
  MSG message{};
  while (!inited.load() && !failure) {
    if (::GetMessageW(&message, nullptr, 0, 0) == 0) {
      // The loop was asked to end before the browser arrived: the user closed
      // the window (it is gone by the time the quit comes), or someone ended
      // the loop. Whatever the runtime delivers later is ignored, and the
      // quit message goes back into the queue for the loop that owns it.
      waiting = false;
      abandoned = true;
      quitDuringStartup = true;
      closedDuringStartup = !::IsWindow(hwnd);
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return Error();
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  waiting = false;
  if (failure) {
    abandoned = true;
    return failure;
  }

  // The page's call bridge posts through it, in every document, first.
  Apply({HeldCall::Kind::Init, ToRuntimeText(kPageBridgeScript, "the page bridge").value});
  ready = true;
  // Calls that came in while we waited (the host's queue is drained by the
  // same dispatching).
  ApplyHeld();
  return Error();
}

void Chromium::ApplyHeld() {
  std::vector<HeldCall> pending = std::exchange(held, {});
  for (const HeldCall& call : pending) Apply(call);
}

// The browser reports the outcome of these through its events (navigation,
// document creation), not through the call: a call it refuses leaves a line
// in the log and changes nothing else, as a refused navigation would.
void Chromium::Apply(const HeldCall& call) {
  if (call.document && *call.document != document) return;
  HRESULT hr = S_OK;
  const char* what = "";
  switch (call.kind) {
    case HeldCall::Kind::Navigate:
      hr = webview->Navigate(call.text.c_str());
      what = "Navigate";
      break;
    case HeldCall::Kind::NavigateToString:
      hr = webview->NavigateToString(call.text.c_str());
      what = "NavigateToString";
      break;
    case HeldCall::Kind::Init:
      documentScripts.push_back(call.text);
      hr = webview->AddScriptToExecuteOnDocumentCreated(call.text.c_str(), nullptr);
      what = "AddScriptToExecuteOnDocumentCreated";
      break;
    case HeldCall::Kind::Eval:
      hr = webview->ExecuteScript(call.text.c_str(), nullptr);
      what = "ExecuteScript";
      break;
  }
  if (Error err = Check(hr)) log::Println(std::string("Warning: the browser refused ") + what + ": " + err.message());
}

void Chromium::ApplyOrHold(HeldCall::Kind kind, std::wstring text, std::optional<std::uint64_t> in_document) {
  HeldCall call{kind, std::move(text), in_document};
  if (ready) {
    Apply(call);
  } else {
    held.push_back(std::move(call));
  }
}

void Chromium::Queue(HeldCall::Kind kind, std::string_view text, const char* what, const char* refused,
                     std::optional<std::uint64_t> in_document) {
  Result<std::wstring> converted = ToRuntimeText(text, what);
  if (!converted.err) {
    ApplyOrHold(kind, std::move(converted.value), in_document);
  } else if (refused != nullptr) {
    log::Println(std::string(refused) + converted.err.message());
  } else {
    // A script the program itself made that cannot reach the page: nothing
    // it expects from the page will come.
    Fail(converted.err);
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

void Chromium::Eval(std::string_view script) { Queue(HeldCall::Kind::Eval, script, "the script", nullptr); }

void Chromium::EvalInDocument(std::string_view script, std::uint64_t in_document) {
  if (in_document != document) return;
  Queue(HeldCall::Kind::Eval, script, "the script", nullptr, in_document);
}

void Chromium::Focus() {
  if (controller && !restarting) {
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  } else {
    focusOnInit = true;
  }
}

// Until a new browser has replaced a closed one, nothing is asked of the
// closed one: the new browser is fitted to the window when it arrives.
Error Chromium::NotifyParentWindowPositionChanged() {
  if (!controller || restarting) return Error();
  return Check(controller->NotifyParentWindowPositionChanged());
}

void Chromium::Resize() {
  if (!controller || restarting) return;
  RECT bounds{};
  ::GetClientRect(hwnd, &bounds);
  controller->put_Bounds(bounds);
}

HRESULT Chromium::EnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* created) noexcept {
  if (abandoned) return S_OK;
  // The user closed the window while the runtime was starting: there is
  // nothing to put a browser into, and the quit message on its way ends the
  // wait as a close.
  if (!::IsWindow(hwnd)) return S_OK;
  if (FAILED(errorCode) || created == nullptr) {
    const HRESULT code = FAILED(errorCode) ? errorCode : E_POINTER;
    Fail(Error("Creating environment failed with " + Hex8(code), static_cast<std::uint32_t>(code)));
    return S_OK;
  }
  environment = created;
  // Once per browser, the first browser's and each one after a restart: which
  // runtime a user's report came from.
  const Result<std::string> version = GetString(environment.Get(), &ICoreWebView2Environment::get_BrowserVersionString);
  log::Note("WebView2 runtime " + (version.err ? "unknown (" + version.err.message() + ")" : version.value));
  // A refusal here means no controller completion will ever come; waiting
  // for it would hang the start-up.
  const HRESULT requested = environment->CreateCoreWebView2Controller(hwnd, controllerCompleted.Get());
  if (FAILED(requested)) ControllerFailed(requested);
  return S_OK;
}

HRESULT Chromium::ControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* created) noexcept {
  if (abandoned) return S_OK;
  // A controller refused because its window was destroyed meanwhile is the
  // user's close, not a failure of the runtime.
  if (FAILED(errorCode) && !::IsWindow(hwnd)) return S_OK;
  if (FAILED(errorCode) || created == nullptr) {
    ControllerFailed(FAILED(errorCode) ? errorCode : E_POINTER);
    return S_OK;
  }
  controller = created;
  // First of all, before anything can draw: the runtime's white otherwise
  // flashes until the first page paints.
  ApplyBackgroundColor();
  const HRESULT core = controller->get_CoreWebView2(webview.ReleaseAndGetAddressOf());
  if (FAILED(core) || !webview) {
    ControllerFailed(FAILED(core) ? core : E_POINTER);
    return S_OK;
  }
  if (Error e = ApplySettings()) {
    Fail(e);
    return S_OK;
  }
  RegisterHandlers();
  EnableEditingContextMenus();

  inited.store(true);
  if (restarting) FinishRestart();
  if (focusOnInit) Focus();
  return S_OK;
}

// The text carries the HRESULT; the error carries no code, since a controller
// refused for a missing file is not a runtime that is missing.
void Chromium::ControllerFailed(HRESULT code) noexcept {
  Fail(Error("Creating controller failed with " + Hex8(code)));
}

Error Chromium::ApplySettings() {
  if (!ConfigureSettings) return Error();
  const Result<ComPtr<ICoreWebView2Settings>> settings = GetSettings();
  if (settings.err) return settings.err;
  // The hook is the embedder's code: what it throws ends this browser with an
  // error value instead of escaping into the runtime.
  try {
    return ConfigureSettings(*settings.value.Get());
  } catch (const std::exception& e) {
    return Error(std::string("the browser's settings could not be applied: ") + e.what());
  } catch (...) {
    return Error("the browser's settings could not be applied");
  }
}

void Chromium::RegisterHandlers() {
  Register(registrations, webview, &ICoreWebView2::add_WebMessageReceived,
           &ICoreWebView2::remove_WebMessageReceived, webMessageReceived, "WebMessageReceived");
  Register(registrations, webview, &ICoreWebView2::add_PermissionRequested,
           &ICoreWebView2::remove_PermissionRequested, permissionRequested, "PermissionRequested");
  Register(registrations, webview, &ICoreWebView2::add_WebResourceRequested,
           &ICoreWebView2::remove_WebResourceRequested, webResourceRequested, "WebResourceRequested");
  Register(registrations, webview, &ICoreWebView2::add_NavigationCompleted,
           &ICoreWebView2::remove_NavigationCompleted, navigationCompleted, "NavigationCompleted");
  Register(registrations, webview, &ICoreWebView2::add_NavigationStarting,
           &ICoreWebView2::remove_NavigationStarting, navigationStarting, "NavigationStarting");
  Register(registrations, webview, &ICoreWebView2::add_NewWindowRequested,
           &ICoreWebView2::remove_NewWindowRequested, newWindowRequested, "NewWindowRequested");
  Register(registrations, controller, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
           &ICoreWebView2Controller::remove_AcceleratorKeyPressed, acceleratorKeyPressed,
           "AcceleratorKeyPressed");
  Register(registrations, webview, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
           processFailed, "ProcessFailed");
}

void Chromium::EnableEditingContextMenus() {
  if (!EditingContextMenusOnly) return;
  ComPtr<ICoreWebView2_11> webview11;
  // An older runtime cannot filter its menus: they stay off, as before.
  if (FAILED(webview.As(&webview11)) || !webview11) return;
  const std::size_t before = registrations.size();
  Register(registrations, webview11, &ICoreWebView2_11::add_ContextMenuRequested,
           &ICoreWebView2_11::remove_ContextMenuRequested, contextMenuRequested, "ContextMenuRequested");
  if (registrations.size() == before) return;
  const Result<ComPtr<ICoreWebView2Settings>> settings = GetSettings();
  Error err = settings.err ? settings.err : Check(settings.value->put_AreDefaultContextMenusEnabled(TRUE));
  if (err) log::Println("Warning: the browser's context menus stay off: " + err.message());
}

void Chromium::ApplyBackgroundColor() {
  if (!DefaultBackgroundColor) return;
  ComPtr<ICoreWebView2Controller2> controller2;
  // An older runtime: it paints its own white, which is all it can do.
  if (FAILED(controller.As(&controller2)) || !controller2) return;
  if (Error e = Check(controller2->put_DefaultBackgroundColor(*DefaultBackgroundColor))) {
    log::Println("Warning: the browser's background colour was refused: " + e.message());
  }
}

}  // namespace webview2::edge
