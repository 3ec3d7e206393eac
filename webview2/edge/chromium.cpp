#include "webview2/edge/chromium.h"

#include <objbase.h>
#include <windows.h>

#include <utility>

#include "webview2/log.h"
#include "webview2/w32/utf16.h"
#include "webview2/w32/w32.h"
#include "webview2/webviewloader/module.h"

namespace webview2::edge {

namespace {

struct TaskMemoryFree {
  void operator()(char16_t* units) const noexcept { ::CoTaskMemFree(units); }
};

// NUL-terminated UTF-16 for the runtime, or why not: a NUL inside the text
// would cut it short on the other side.
Result<std::u16string> ToRuntimeText(std::string_view text, const char* what) {
  std::optional<std::u16string> converted = w32::StringToUtf16(text);
  if (converted) return {std::move(*converted), Error()};
  return {std::u16string(), Error(std::string(what) + " contains a NUL character at byte " +
                                  std::to_string(text.find('\0')))};
}

std::uintptr_t Word(const void* pointer) noexcept {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

bool Failed(std::uintptr_t hresult) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(hresult)) < 0;
}

std::string Hex8(std::uintptr_t word) { return log::Hex8(static_cast<std::uint32_t>(word)); }

// The value of an environment variable; empty when it is unset.
std::u16string EnvironmentVariable(const wchar_t* name) {
  std::u16string value(64, u'\0');
  for (;;) {
    const DWORD length = ::GetEnvironmentVariableW(name, reinterpret_cast<wchar_t*>(value.data()),
                                                   static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size it needs, terminator included
  }
}

}  // namespace

Chromium::Chromium() {
  envCompleted = newICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(*this);
  controllerCompleted = newICoreWebView2CreateCoreWebView2ControllerCompletedHandler(*this);
  webMessageReceived = newICoreWebView2WebMessageReceivedEventHandler(*this);
  permissionRequested = newICoreWebView2PermissionRequestedEventHandler(*this);
  webResourceRequested = newICoreWebView2WebResourceRequestedEventHandler(*this);
  acceleratorKeyPressed = newICoreWebView2AcceleratorKeyPressedEventHandler(*this);
  navigationStarting = newICoreWebView2NavigationStartingEventHandler(*this);
  navigationCompleted = newICoreWebView2NavigationCompletedEventHandler(*this);
  newWindowRequested = newICoreWebView2NewWindowRequestedEventHandler(*this);
  processFailed = newICoreWebView2ProcessFailedEventHandler(*this);
}

// The runtime objects keep their references: releasing the last controller
// reference closes the browser, which calls back into handler objects that
// end with this object. The process's end reclaims them.
Chromium::~Chromium() {
  webview.Detach();
  controller.Detach();
  environment.Detach();
}

std::unique_ptr<Chromium> NewChromium() { return std::make_unique<Chromium>(); }

void Chromium::SetPermission(CoreWebView2PermissionKind kind, CoreWebView2PermissionState state) {
  permissions[kind] = state;
}

Result<ICoreWebViewSettings*> Chromium::GetSettings() const {
  if (!webview) return {nullptr, Error("the browser is not ready")};
  return webview->GetSettings();
}

std::optional<std::u16string> Chromium::DataFolder() const {
  if (!DataPath.empty()) {
    Result<std::u16string> folder = ToRuntimeText(DataPath, "the data folder");
    if (folder.err) {
      log::Println(folder.err.message());
      return std::nullopt;
    }
    return std::move(folder.value);
  }
  wchar_t path[260];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, 260);
  // A full buffer means the path was cut: its last element is not the name.
  if (length == 0 || length >= 260) return std::nullopt;
  std::u16string executable(reinterpret_cast<const char16_t*>(path), length);
  const std::size_t slash = executable.find_last_of(u"\\/");
  const std::u16string name =
      slash == std::u16string::npos ? executable : executable.substr(slash + 1);
  std::u16string folder = EnvironmentVariable(L"AppData");
  if (folder.empty()) return name;
  if (folder.back() != u'\\' && folder.back() != u'/') folder.push_back(u'\\');
  return folder + name;
}

bool Chromium::RequestEnvironment() {
  const std::optional<std::u16string> folder = DataFolder();
  if (!folder) return false;
  const auto [result, err] = webviewloader::CreateCoreWebView2EnvironmentWithOptions(
      0, Word(folder->c_str()), 0, Word(envCompleted.get()));
  if (err) {
    log::Println("Error calling Webview2Loader: " + err.message());
    return false;
  }
  // Only S_OK: a success code such as S_FALSE promises no completion.
  if (static_cast<std::uint32_t>(result) != 0) {
    log::Println("Result: " + Hex8(result));
    return false;
  }
  return true;
}

bool Chromium::Embed(std::uintptr_t window) {
  hwnd = window;
  if (!RequestEnvironment()) return false;

  w32::Msg message{};
  while (inited.load() == 0) {
    if (w32::GetMessageW(&message, nullptr, 0, 0) == 0) {
      // The window was closed before the browser arrived. Whatever the
      // runtime delivers later is ignored, and the quit message goes back
      // into the queue for the loop that owns it.
      abandoned = true;
      closedDuringStartup = true;
      w32::PostQuitMessage(static_cast<int>(message.WParam));
      return false;
    }
    w32::TranslateMessage(&message);
    w32::DispatchMessageW(&message);
  }

  Apply({HeldCall::Kind::Init, ToRuntimeText(kPageBridgeScript, "the page bridge").value});
  ready = true;
  // Calls that came in while we waited (the host's queue is drained by the
  // same dispatching), in the order they were made.
  std::vector<HeldCall> pending = std::exchange(held, {});
  for (const HeldCall& call : pending) Apply(call);
  return true;
}

void Chromium::Apply(const HeldCall& call) {
  const std::uintptr_t self = Self(webview.Get());
  const std::uintptr_t text = Word(call.text.c_str());
  switch (call.kind) {
    case HeldCall::Kind::Navigate:
      webview->vtbl->Navigate.CallMethod(self, text);
      break;
    case HeldCall::Kind::NavigateToString:
      webview->vtbl->NavigateToString.CallMethod(self, text);
      break;
    case HeldCall::Kind::Init:
      documentScripts.push_back(call.text);
      webview->vtbl->AddScriptToExecuteOnDocumentCreated.CallMethod(self, text, std::uintptr_t{0});
      break;
    case HeldCall::Kind::Eval:
      webview->vtbl->ExecuteScript.CallMethod(self, text, std::uintptr_t{0});
      break;
  }
}

void Chromium::ApplyOrHold(HeldCall::Kind kind, std::u16string text) {
  HeldCall call{kind, std::move(text)};
  if (ready) {
    Apply(call);
  } else {
    held.push_back(std::move(call));
  }
}

void Chromium::Navigate(std::string_view url) {
  Result<std::u16string> text = ToRuntimeText(url, "the URL");
  if (text.err) {
    log::Println("Warning: navigation refused: " + text.err.message());
    return;
  }
  ApplyOrHold(HeldCall::Kind::Navigate, std::move(text.value));
}

void Chromium::NavigateToString(std::string_view html) {
  Result<std::u16string> text = ToRuntimeText(html, "the page");
  if (text.err) {
    log::Println("Warning: page refused: " + text.err.message());
    return;
  }
  ApplyOrHold(HeldCall::Kind::NavigateToString, std::move(text.value));
}

void Chromium::Init(std::string_view script) {
  Result<std::u16string> text = ToRuntimeText(script, "the script");
  if (text.err) {
    log::Println("Warning: document script refused: " + text.err.message());
    return;
  }
  ApplyOrHold(HeldCall::Kind::Init, std::move(text.value));
}

void Chromium::Eval(std::string_view script) {
  Result<std::u16string> text = ToRuntimeText(script, "the script");
  if (text.err) log::Fatal(text.err.message());
  ApplyOrHold(HeldCall::Kind::Eval, std::move(text.value));
}

void Chromium::Focus() {
  if (controller) {
    controller->MoveFocus(0);
  } else {
    focusOnInit = true;
  }
}

Error Chromium::NotifyParentWindowPositionChanged() {
  if (!controller) return Error();
  return controller->NotifyParentWindowPositionChanged();
}

std::uintptr_t Chromium::EnvironmentCompleted(std::uintptr_t errorCode,
                                              ICoreWebView2Environment* created) noexcept {
  if (abandoned) return kHResultOk;
  // The user closed the window while the runtime was starting: there is
  // nothing to put a browser into, and the quit message on its way ends the
  // wait as a close.
  if (!::IsWindow(reinterpret_cast<HWND>(hwnd))) return kHResultOk;
  if (Failed(errorCode)) log::Fatal("Creating environment failed with " + Hex8(errorCode));
  if (created == nullptr) log::Fatal("Creating environment failed with " + Hex8(kHResultPointer));
  environment = ComPtr<ICoreWebView2Environment>::Borrowed(created);
  // A refusal here means no controller completion will ever come; waiting
  // for it would hang the start-up.
  const auto requested = environment->vtbl->CreateCoreWebView2Controller.CallMethod(
      Self(created), hwnd, controllerCompleted.get());
  if (requested.err) log::Fatal("Creating controller failed with " + Hex8(requested.value));
  return kHResultOk;
}

std::uintptr_t Chromium::CreateCoreWebView2ControllerCompleted(
    std::uintptr_t errorCode, ICoreWebView2Controller* created) noexcept {
  if (abandoned) return kHResultOk;
  // A controller refused because its window was destroyed meanwhile is the
  // user's close, not a failure of the runtime.
  if (Failed(errorCode) && !::IsWindow(reinterpret_cast<HWND>(hwnd))) return kHResultOk;
  if (Failed(errorCode)) log::Fatal("Creating controller failed with " + Hex8(errorCode));
  if (created == nullptr) log::Fatal("Creating controller failed with " + Hex8(kHResultPointer));
  controller = ComPtr<ICoreWebView2Controller>::Borrowed(created);
  // First of all, before anything can draw: the runtime's white otherwise
  // flashes until the first page paints.
  ApplyBackgroundColor();
  const auto core = controller->vtbl->GetCoreWebView2.CallMethod(Self(created), webview.Put());
  if (core.err) log::Fatal("Creating controller failed with " + Hex8(core.value));
  if (!webview) log::Fatal("Creating controller failed with " + Hex8(kHResultPointer));
  if (ConfigureSettings) {
    const Result<ICoreWebViewSettings*> settings = webview->GetSettings();
    if (settings.err) log::Fatal(settings.err.message());
    if (Error e = ConfigureSettings(*settings.value)) log::Fatal(e.message());
  }

  EventRegistrationToken token{};
  const std::uintptr_t self = Self(webview.Get());
  const ICoreWebView2Vtbl& slots = *webview->vtbl;
  slots.AddWebMessageReceived.CallMethod(self, webMessageReceived.get(), &token);
  slots.AddPermissionRequested.CallMethod(self, permissionRequested.get(), &token);
  slots.AddWebResourceRequested.CallMethod(self, webResourceRequested.get(), &token);
  slots.AddNavigationCompleted.CallMethod(self, navigationCompleted.get(), &token);
  slots.AddNavigationStarting.CallMethod(self, navigationStarting.get(), &token);
  slots.AddNewWindowRequested.CallMethod(self, newWindowRequested.get(), &token);
  controller->AddAcceleratorKeyPressed(acceleratorKeyPressed.get(), &token);
  slots.AddProcessFailed.CallMethod(self, processFailed.get(), &token);

  inited.store(1);
  if (focusOnInit) Focus();
  if (restarting) FinishRestart();
  return kHResultOk;
}

bool Chromium::WithinLimit(std::deque<std::uint64_t>& times, int limit) {
  const std::uint64_t now = ::GetTickCount64();
  while (!times.empty() && now - times.front() >= 60000) times.pop_front();
  if (static_cast<int>(times.size()) >= limit) return false;
  times.push_back(now);
  return true;
}

std::uintptr_t Chromium::ProcessFailed(ICoreWebView2*,
                                       ICoreWebView2ProcessFailedEventArgs* args) noexcept {
  const Result<COREWEBVIEW2_PROCESS_FAILED_KIND> kind = args->GetProcessFailedKind();
  if (kind.err) {
    log::Println("Warning: a browser process failed: " + kind.err.message());
    return kHResultOk;
  }
  switch (kind.value) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      RestartBrowser();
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
  return kHResultOk;
}

void Chromium::ReloadAfterRendererExit() {
  if (!webview || restarting) return;
  if (!WithinLimit(reloads, kReloadsPerMinute)) {
    log::Println("Warning: the page's renderer exited again; its error page stays");
    return;
  }
  log::Println("Warning: the page's renderer exited; reloading the page");
  webview->vtbl->Reload.CallMethod(Self(webview.Get()));
}

void Chromium::RestartBrowser() {
  if (restarting) return;
  if (!WithinLimit(restarts, kRestartsPerMinute)) {
    log::Fatal("The browser process keeps exiting; giving up");
  }
  log::Println("Warning: the browser process exited; starting a new one");
  // The old browser is closed: its objects answer nothing any more. Calls
  // made until the new one is ready wait, as during start-up.
  restarting = true;
  ready = false;
  inited.store(0);
  webview = {};
  controller = {};
  environment = {};
  if (!RequestEnvironment()) {
    log::Fatal("The browser process exited and a new one could not be started");
  }
}

void Chromium::FinishRestart() {
  restarting = false;
  const std::uintptr_t self = Self(webview.Get());
  for (const std::u16string& script : documentScripts) {
    webview->vtbl->AddScriptToExecuteOnDocumentCreated.CallMethod(self, Word(script.c_str()),
                                                                  std::uintptr_t{0});
  }
  Resize();
  if (lastAllowedUrl) webview->vtbl->Navigate.CallMethod(self, Word(lastAllowedUrl->c_str()));
  ready = true;
  std::vector<HeldCall> pending = std::exchange(held, {});
  for (const HeldCall& call : pending) Apply(call);
}

void Chromium::ApplyBackgroundColor() {
  if (!DefaultBackgroundColor) return;
  const Result<ICoreWebView2Controller2*> face = QueryController2(controller.Get());
  // An older runtime: it paints its own white, which is all it can do.
  if (face.err) return;
  const auto owned = ComPtr<ICoreWebView2Controller2>::Adopted(face.value);
  if (Error e = face.value->PutDefaultBackgroundColor(*DefaultBackgroundColor)) {
    log::Println("Warning: the browser's background colour was refused: " + e.message());
  }
}

bool Chromium::IsOwnOrigin(const Result<std::string>& uri) const {
  if (!NavigationAllowedCallback) return true;
  return !uri.err && NavigationAllowedCallback(uri.value);
}

void Chromium::RememberAllowed(std::string_view uri) {
  Result<std::u16string> text = ToRuntimeText(uri, "the URL");
  if (!text.err) lastAllowedUrl = std::move(text.value);
}

std::uintptr_t Chromium::NavigationStarting(
    ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) noexcept {
  // Without a predicate the arguments are not read at all, so there is no
  // page to remember for a browser that replaces a failed one.
  if (!NavigationAllowedCallback) return kHResultOk;
  const Result<std::string> uri = args->GetURI();
  if (uri.err || !NavigationAllowedCallback(uri.value)) {
    args->PutCancel(true);
    return kHResultOk;
  }
  RememberAllowed(uri.value);
  return kHResultOk;
}

std::uintptr_t Chromium::NewWindowRequested(
    ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) noexcept {
  const Result<std::string> uri = args->GetURI();
  if (!uri.err && NewWindowAllowedCallback && NewWindowAllowedCallback(uri.value)) {
    return kHResultOk;
  }
  args->PutHandled(true);
  return kHResultOk;
}

std::uintptr_t Chromium::MessageReceived(ICoreWebView2* sender,
                                         ICoreWebView2WebMessageReceivedEventArgs* args) noexcept {
  char16_t* units = nullptr;
  // A message that is not a string leaves the cell null: the empty text.
  args->vtbl->TryGetWebMessageAsString.CallMethod(Self(args), &units);
  const std::unique_ptr<char16_t, TaskMemoryFree> owned(units);
  // Only the app's own documents reach the bridge; a frame of another site
  // inside an allowed page does not.
  if (MessageCallback) {
    const bool own = !NavigationAllowedCallback || IsOwnOrigin(args->GetSource());
    if (own) MessageCallback(w32::Utf16PtrToString(units));
  }
  // Echoed to the page; with no string there is nothing to echo.
  if (units != nullptr && sender != nullptr) {
    sender->vtbl->PostWebMessageAsString.CallMethod(Self(sender), units);
  }
  return kHResultOk;
}

std::uintptr_t Chromium::PermissionRequested(
    ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) noexcept {
  const CoreWebView2PermissionKind kind = args->GetPermissionKind().value;
  CoreWebView2PermissionState state = CoreWebView2PermissionStateDefault;
  // Presets are for the app's own origins; any other gets the runtime's
  // usual handling (state default).
  const bool own = !NavigationAllowedCallback || IsOwnOrigin(args->GetURI());
  if (own) {
    if (globalPermission) {
      state = *globalPermission;
    } else if (auto found = permissions.find(kind); found != permissions.end()) {
      state = found->second;
    }
  }
  args->PutState(state);
  return kHResultOk;
}

std::uintptr_t Chromium::WebResourceRequested(
    ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept {
  const Result<ICoreWebView2WebResourceRequest*> request = args->GetRequest();
  if (request.err) log::Fatal(request.err.message());
  // The getter's reference, dropped once the callback has seen the request.
  const auto owned = ComPtr<ICoreWebView2WebResourceRequest>::Adopted(request.value);
  if (WebResourceRequestedCallback) WebResourceRequestedCallback(request.value, args);
  return kHResultOk;
}

std::uintptr_t Chromium::AcceleratorKeyPressed(
    ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept {
  if (!AcceleratorKeyCallback) return kHResultOk;
  const COREWEBVIEW2_KEY_EVENT_KIND kind = args->GetKeyEventKind().value;
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
      kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
    args->PutHandled(false);
    return kHResultOk;
  }
  const std::uintptr_t key = args->GetVirtualKey().value;
  const COREWEBVIEW2_PHYSICAL_KEY_STATUS status = args->GetPhysicalKeyStatus().value;
  // An auto-repeat: the first press was already decided.
  if (status.WasKeyDown != 0) {
    args->PutHandled(false);
    return kHResultOk;
  }
  args->PutHandled(AcceleratorKeyCallback(key));
  return kHResultOk;
}

std::uintptr_t Chromium::NavigationCompleted(
    ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) noexcept {
  if (NavigationCompletedCallback) NavigationCompletedCallback(sender, args);
  return kHResultOk;
}

}  // namespace webview2::edge
