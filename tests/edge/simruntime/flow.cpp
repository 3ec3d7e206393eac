// The page's life in the simulator: controller creation, navigations with
// their starting and completed events, the page events a script asks for, and
// the window that shows what happened.

#include <map>
#include <optional>
#include <regex>
#include <string>

#include "sim.h"

namespace sim {
namespace {

// Page events can start navigations whose pages raise further events, so a script can feed itself
// without end. RaisePageEvent counts against this limit.
constexpr int kMaxEventsPerSession = 1000;
// Eight redirects are followed, so one navigation raises NavigationStarting at most nine times. At
// the limit it completes at the address reached; it does not fail.
constexpr int kMaxRedirects = 8;
constexpr wchar_t kBrowserClass[] = L"TarnwickSimulatedBrowser";

using Microsoft::WRL::ComPtr;

// Returns S_OK when the script has no section `what` or that section has no "hresult". Both keys
// are checked with contains first, because indexing a const Json with a missing key is undefined
// behaviour.
HRESULT ScriptedFailure(const Session& session, const char* what) {
  const Json& script = session.script();
  if (!script.contains(what) || !script[what].contains("hresult")) return S_OK;
  return ParseHResult(script[what]["hresult"]);
}

// The web error status the script gives this navigation to `uri`, if it
// fails: "failures": {uri: {"status": n, "times": k}}, the first k
// navigations there (across the sessions that share a trace file), or every
// one without "times".
// "certificateErrors" the same: the server's certificate is one the system
// does not trust, with this status.
std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> ScriptedNavigationFailure(const Session& session, const char* kind,
                                                                       const std::string& uri) {
  const Json& failures = session.script().value(kind, Json::object());
  if (!failures.contains(uri)) return std::nullopt;
  static std::map<std::string, int> failed;
  const Json& failure = failures[uri];
  int& count = failed[session.trace_key() + "|" + kind + "|" + uri];
  if (failure.contains("times") && count >= failure["times"].get<int>()) return std::nullopt;
  ++count;
  return static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(failure.at("status").get<int>());
}

// NavigationCompleted without success, with `status`.
void RaiseCompletedWithout(Session& session, const std::string& uri, std::uint64_t navigation_id,
                           COREWEBVIEW2_WEB_ERROR_STATUS status) {
  session.Trace({{"type", "event"},
                 {"name", "NavigationCompleted"},
                 {"uri", uri},
                 {"navigationId", navigation_id},
                 {"success", false},
                 {"status", status}});
  Ref<NavigationCompletedArgs> args = Make<NavigationCompletedArgs>(session);
  args->navigation_id = navigation_id;
  args->success = FALSE;
  args->status = status;
  Raise<ICoreWebView2NavigationCompletedEventHandler>(session, "NavigationCompleted", session.core.get(), args.get());
}

// The navigation failed on its way: the runtime commits its error page (or,
// with that switched off, a blank one) in the failed address's name, and
// completes without success. Nothing of the page's script runs.
// `warning`: the runtime's certificate warning, which offers a way on,
// instead of its error page.
void FailNavigation(Session& session, const std::string& uri, std::uint64_t navigation_id,
                    COREWEBVIEW2_WEB_ERROR_STATUS status, bool warning = false) {
  session.current_url = uri;
  session.Trace({{"type", "event"},
                 {"name", "ContentLoading"},
                 {"uri", uri},
                 {"navigationId", navigation_id},
                 {"errorPage", true}});
  Ref<ContentLoadingArgs> loading = Make<ContentLoadingArgs>(session);
  loading->navigation_id = navigation_id;
  loading->error_page = TRUE;
  Raise<ICoreWebView2ContentLoadingEventHandler>(session, "ContentLoading", session.core.get(), loading.get());
  if (session.browser_exited) return;
  const bool own_page = !session.settings || session.settings->BuiltInErrorPageEnabled();
  const char* shown = warning ? "certificateWarning" : own_page ? "builtInErrorPage" : "blank";
  session.Show(std::string(shown) + " for " + uri);
  RaiseCompletedWithout(session, uri, navigation_id, status);
  session.Trace({{"type", "outcome"}, {"event", "NavigationCompleted"}, {"uri", uri}, {"shown", shown}});
}

void CompleteNavigation(Session& session, const std::string& uri, std::uint64_t navigation_id,
                        bool own_string = false) {
  if (session.browser_exited) return;
  if (!own_string) {
    if (const auto status = ScriptedNavigationFailure(session, "certificateErrors", uri)) {
      // The host decides: cancelled, the navigation fails; allowed, the page
      // loads; by default the runtime's warning page shows and offers the
      // user a way on.
      Ref<CertificateErrorArgs> args = Make<CertificateErrorArgs>(session);
      args->uri = uri;
      args->status = *status;
      session.Trace({{"type", "event"}, {"name", "ServerCertificateErrorDetected"}, {"uri", uri}, {"status", *status}});
      Raise<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(session, "ServerCertificateErrorDetected",
                                                                     session.core.get(), args.get());
      if (session.browser_exited) return;
      session.Trace({{"type", "outcome"}, {"event", "ServerCertificateErrorDetected"}, {"action", args->action}});
      if (args->action != COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW) {
        FailNavigation(session, uri, navigation_id, *status,
                       args->action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
        return;
      }
    } else if (const auto failed = ScriptedNavigationFailure(session, "failures", uri)) {
      FailNavigation(session, uri, navigation_id, *failed);
      return;
    }
  }
  // The new document commits: from here on the page is the new one.
  session.current_url = uri;
  session.Trace({{"type", "event"}, {"name", "ContentLoading"}, {"uri", uri}, {"navigationId", navigation_id}});
  Ref<ContentLoadingArgs> loading = Make<ContentLoadingArgs>(session);
  loading->navigation_id = navigation_id;
  Raise<ICoreWebView2ContentLoadingEventHandler>(session, "ContentLoading", session.core.get(), loading.get());
  if (session.browser_exited) return;
  session.Trace(
      {{"type", "outcome"}, {"event", "NavigationCompleted"}, {"uri", uri}, {"shown", own_string ? "string" : "page"}});
  // The user's zoom was for the page that has gone; the host's default stays.
  if (session.controller) session.controller->zoom = session.controller->default_zoom;
  session.Show("loaded " + uri);
  session.Trace({{"type", "event"}, {"name", "NavigationCompleted"}, {"uri", uri}, {"navigationId", navigation_id}});
  Ref<NavigationCompletedArgs> args = Make<NavigationCompletedArgs>(session);
  args->navigation_id = navigation_id;
  Raise<ICoreWebView2NavigationCompletedEventHandler>(session, "NavigationCompleted", session.core.get(), args.get());
  // Scripts added for document creation run in the new document first.
  session.Trace({{"type", "outcome"},
                 {"event", "DocumentCreated"},
                 {"uri", uri},
                 {"zoom", session.controller ? session.controller->zoom : 1.0},
                 {"scripts", session.document_scripts}});
  const Json& pages = session.script().value("pages", Json::object());
  if (pages.contains(uri)) {
    // How often each scripted event was raised, across the sessions that
    // share a trace file: a browser that replaces a failed one loads the
    // page again.
    // Counted when raised, not when queued: a browser that dies first
    // raises nothing more.
    static std::map<std::string, int> raised;
    Session* owner = &session;
    int index = 0;
    for (const Json& event : pages[uri]) {
      const std::string key = session.trace_key() + "|" + uri + "#" + std::to_string(index++);
      auto raise = [owner, event, key] {
        if (owner->browser_exited) return;
        if (event.contains("times") && raised[key] >= event["times"].get<int>()) return;
        ++raised[key];
        RaisePageEvent(*owner, event);
      };
      if (event.contains("after")) {
        PostLater(event["after"].get<unsigned>(), raise);
      } else {
        Post(raise);
      }
    }
  }
}

// A menu from the script's items: a name is a command item, {"name": ...,
// "children": [...]} a submenu.
Ref<ContextMenuItems> MakeMenu(Session& session, const Json& items, INT32& command) {
  // command is shared by reference through the recursion, so ids are unique across the whole tree.
  // Starting at 1, the items Back, More with the child Print, and Reload get 1, 2, 3 and 4: a
  // submenu takes its number before its children do.
  Ref<ContextMenuItems> menu = Make<ContextMenuItems>(session);
  for (const Json& entry : items) {
    if (entry.is_object()) {
      Ref<ContextMenuItem> submenu = Make<ContextMenuItem>(session, entry.at("name").get<std::string>(), command++);
      submenu->children = MakeMenu(session, entry.at("children"), command);
      menu->items.push_back(submenu);
    } else {
      menu->items.push_back(Make<ContextMenuItem>(session, entry.get<std::string>(), command++));
    }
  }
  return menu;
}

// What is left of a menu, written as the script writes one.
Json MenuAsJson(const ContextMenuItems& menu) {
  // Walks the live collection, so items the host removed or added in its handler show up in the
  // result. A submenu left without children is still written as an object, with an empty array.
  Json shown = Json::array();
  for (const Ref<ContextMenuItem>& item : menu.items) {
    if (item->children) {
      shown.push_back(Json{{"name", item->name}, {"children", MenuAsJson(*item->children.get())}});
    } else {
      shown.push_back(item->name);
    }
  }
  return shown;
}

// The host's top-level window as the user sees it: covering its monitor or
// not, with a caption or not, maximised or not, and its frame.
Json HostWindowSeen(const Session& session) {
  HWND top = session.controller ? ::GetAncestor(session.controller->parent, GA_ROOT) : nullptr;
  RECT frame{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  LONG_PTR style = 0;
  if (top != nullptr) {
    ::GetWindowRect(top, &frame);
    ::GetMonitorInfoW(::MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor);
    style = ::GetWindowLongPtrW(top, GWL_STYLE);
  }
  return {{"coversMonitor", top != nullptr && ::EqualRect(&frame, &monitor.rcMonitor) != FALSE},
          {"caption", (style & WS_CAPTION) == WS_CAPTION},
          {"maximized", top != nullptr && ::IsZoomed(top) != FALSE},
          {"frame", {frame.left, frame.top, frame.right, frame.bottom}}};
}

// Only a missing key gives the fallback. An empty string counts as given, and a value that is not
// a string throws.
std::string TextOr(const Json& event, const char* key, const std::string& fallback) {
  return event.contains(key) ? event[key].get<std::string>() : fallback;
}

LRESULT CALLBACK BrowserProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted. Without it and the matching EndPaint, Windows
    // would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    // Null until CreateBrowserWindow has stored the session, which it does only after the window
    // exists. A paint before that shows the heading on white.
    auto* session = reinterpret_cast<Session*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The page has no background of its own: the controller's default colour
    // shows (A, R, G, B from the lowest byte up), white unless the host set one.
    COREWEBVIEW2_COLOR color{0xFF, 0xFF, 0xFF, 0xFF};
    if (session != nullptr && session->controller) color = session->controller->background;
    const COLORREF fill = RGB(color.R, color.G, color.B);
    HBRUSH background = CreateSolidBrush(fill);
    FillRect(dc, &area, background);
    // FillRect does not take the brush over; one left undeleted would leak a GDI object on each
    // paint.
    DeleteObject(background);
    // Dark means that the three channels add up to less than 384. White gives 765 and gets dark
    // text; a grey of 64 per channel gives 192 and gets light text.
    const bool dark = GetRValue(fill) + GetGValue(fill) + GetBValue(fill) < 3 * 0x80;
    std::wstring text = L"Simulated WebView2 runtime\n";
    if (session != nullptr) {
      text += L"URL: " + ToWide(session->current_url) + L"\n\n";
      for (const std::string& line : session->recent) text += ToWide(line) + L"\n";
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, dark ? RGB(0xC0, 0xB8, 0xA8) : RGB(0x20, 0x20, 0x20));
    // Done after the fill, so the background reaches the edges and only the text keeps a margin of
    // 12.
    InflateRect(&area, -12, -12);
    // DT_NOPREFIX keeps an & in an address as it is; otherwise it would be swallowed and the next
    // letter underlined.
    DrawTextW(dc, text.c_str(), -1, &area, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Makes the child window that stands for the page, filling the parent's client area as it is at
// this moment. It may return null, and RefreshBrowserWindow allows for that.
HWND CreateBrowserWindow(Session& session, HWND parent) {
  // The class is registered under the host window's module and the window created with the same
  // handle; the two must match for the class to be found.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = BrowserProc;
  window_class.hInstance = module;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kBrowserClass;
  RegisterClassExW(&window_class);  // fails harmlessly when already registered
  RECT area{};
  GetClientRect(parent, &area);
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  HWND window = CreateWindowExW(0, kBrowserClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, area.right,
                                area.bottom, parent, nullptr, module, nullptr);
  // BrowserProc finds its session through this value. It holds the session's address, so the
  // session must outlive the window.
  if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&session));
  return window;
}

void RefreshBrowserWindow(Session& session) {
  if (session.browser_window == nullptr) return;
  // The title carries the current address, so it can be read from outside through the window text
  // alone.
  SetWindowTextW(session.browser_window, ToWide(session.current_url).c_str());
  // Only marks the window for painting; the text is built from the session when WM_PAINT arrives,
  // so several changes in a row can share one paint.
  InvalidateRect(session.browser_window, nullptr, TRUE);
}

void CreateController(Ref<Environment> environment, HWND parent,
                      ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler,
                      std::optional<COREWEBVIEW2_COLOR> background) {
  Session& session = environment->session();
  HRESULT failure = ScriptedFailure(session, "controller");
  if (SUCCEEDED(failure) && !IsWindow(parent)) failure = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
  if (FAILED(failure)) {
    session.Trace(
        {{"type", "event"}, {"name", "ControllerFailed"}, {"hresult", HexWord(static_cast<std::uint32_t>(failure))}});
    HRESULT hr = handler->Invoke(failure, nullptr);
    session.Trace({{"type", "invoked"},
                   {"handler", "CreateCoreWebView2ControllerCompleted"},
                   {"result", HexWord(static_cast<std::uint32_t>(hr))}});
    return;
  }
  session.controller = Make<Controller>(session, parent);
  if (background) session.controller->background = *background;
  session.core = Make<Core>(session);
  session.settings = Make<Settings>(session);
  session.browser_window = CreateBrowserWindow(session, parent);
  session.Show("controller created");
  session.Trace({{"type", "event"},
                 {"name", "ControllerCreated"},
                 {"browserWindow", HexWord(reinterpret_cast<std::uintptr_t>(session.browser_window))}});
  HRESULT hr = handler->Invoke(S_OK, session.controller.get());
  session.Trace({{"type", "invoked"},
                 {"handler", "CreateCoreWebView2ControllerCompleted"},
                 {"result", HexWord(static_cast<std::uint32_t>(hr))}});
}

void StartNavigation(Session& session, const std::string& uri, bool user_initiated, bool redirected, bool own_string) {
  if (!session.core || session.browser_exited) return;
  std::uint64_t navigation_id = static_cast<std::uint64_t>(session.next_navigation_id++);
  std::string target = uri;
  const Json& redirects = session.script().value("redirects", Json::object());
  for (int hop = 0;; ++hop) {
    session.Trace({{"type", "event"},
                   {"name", "NavigationStarting"},
                   {"uri", target},
                   {"navigationId", navigation_id},
                   {"redirected", redirected},
                   {"userInitiated", user_initiated}});
    Ref<NavigationStartingArgs> args = Make<NavigationStartingArgs>(session);
    args->uri = target;
    args->navigation_id = navigation_id;
    args->redirected = redirected ? TRUE : FALSE;
    args->user_initiated = user_initiated ? TRUE : FALSE;
    Raise<ICoreWebView2NavigationStartingEventHandler>(session, "NavigationStarting", session.core.get(), args.get());
    bool cancelled = args->cancel != FALSE;
    session.Trace({{"type", "outcome"}, {"event", "NavigationStarting"}, {"uri", target}, {"cancelled", cancelled}});
    if (cancelled) {
      session.Show("navigation cancelled: " + target);
      // The runtime completes a cancelled navigation too, without success;
      // the page stays as it was.
      Session* owner = &session;
      Post([owner, target, navigation_id] {
        if (owner->browser_exited || !owner->core) return;
        RaiseCompletedWithout(*owner, target, navigation_id, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      });
      return;
    }
    if (!redirects.contains(target) || hop == kMaxRedirects) break;
    target = redirects[target].get<std::string>();
    redirected = true;
  }
  Session* owner = &session;
  if (own_string) target = "about:blank";
  Post([owner, target, navigation_id, own_string] { CompleteNavigation(*owner, target, navigation_id, own_string); });
}

namespace {

// The runtime calls a request user-initiated only after real input reached
// the page, so a scripted click is what a user's is: the left button pressed
// and released over the middle of the page's area, through the system's
// input (which the host hears, as the runtime's processes are not its own).
// A page that is not on the screen there cannot be clicked: nothing is sent.
// "input": false leaves it out, as for a page whose user activation
// outlived the click; "input": "move" gives a pointer move by nothing
// instead, as for such a page while the user moves the mouse.
void UserInput(Session& session, const Json& event) {
  const Json input = event.value("input", Json(true));
  if (!event.value("userInitiated", true) || input == false) return;
  if (input == "move") {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    const bool sent = SendInput(1, &move, sizeof move) == 1;
    session.Trace({{"type", "input"}, {"uri", event.value("uri", "")}, {"sent", sent}, {"kind", "move"}});
    return;
  }
  bool sent = false;
  RECT area{};
  HWND page = session.browser_window;
  if (page != nullptr && IsWindowVisible(page) && GetWindowRect(page, &area) && !IsRectEmpty(&area)) {
    const POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    if (SetCursorPos(middle.x, middle.y) && WindowFromPoint(middle) == page) {
      INPUT click[2]{};
      click[0].type = click[1].type = INPUT_MOUSE;
      click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      sent = SendInput(2, click, sizeof click[0]) == 2;
    }
  }
  session.Trace({{"type", "input"}, {"uri", event.value("uri", "")}, {"sent", sent}, {"kind", "click"}});
}

}  // namespace

// Keeps a factor within 0.25 to 5: 0.1 becomes 0.25, 7 becomes 5 and 1.5 stays.
double ClampZoom(double factor) {
  return factor < 0.25 ? 0.25 : factor > 5.0 ? 5.0 : factor;
}

// The caller sets controller.zoom first; this only reports it. Does nothing once the browser has
// exited or while there is no controller.
void RaiseZoomFactorChanged(Session& session) {
  if (session.browser_exited || !session.controller) return;
  Controller& controller = *session.controller.get();
  session.Trace({{"type", "event"}, {"name", "ZoomFactorChanged"}, {"zoom", controller.zoom}});
  // The event has no arguments, so handlers get null; the cast gives the template a type to work
  // with.
  Raise<ICoreWebView2ZoomFactorChangedEventHandler>(session, "ZoomFactorChanged", &controller,
                                                    static_cast<IUnknown*>(nullptr));
  // Zoom is read again here, so a handler that put it back shows as a difference between the event
  // line and this one.
  session.Trace({{"type", "outcome"},
                 {"event", "ZoomFactorChanged"},
                 {"zoom", controller.zoom},
                 {"default", controller.default_zoom}});
}

void RaisePageEvent(Session& session, const Json& event) {
  // A page whose browser has gone raises nothing more.
  if (session.browser_exited) return;
  if (++session.events_raised > kMaxEventsPerSession) {
    session.Trace({{"type", "error"}, {"text", "too many page events; the script loops"}});
    return;
  }
  std::string kind = event.value("event", "");
  if (kind == "link" || kind == "windowOpen") UserInput(session, event);
  if (kind == "link") {
    StartNavigation(session, event.at("uri").get<std::string>(), event.value("userInitiated", true),
                    event.value("redirected", false));
  } else if (kind == "windowOpen") {
    Ref<NewWindowArgs> args = Make<NewWindowArgs>(session);
    args->uri = event.at("uri").get<std::string>();
    args->user_initiated = event.value("userInitiated", true) ? TRUE : FALSE;
    session.Trace({{"type", "event"},
                   {"name", "NewWindowRequested"},
                   {"uri", args->uri},
                   {"userInitiated", args->user_initiated != FALSE}});
    Raise<ICoreWebView2NewWindowRequestedEventHandler>(session, "NewWindowRequested", session.core.get(), args.get());
    bool opened = args->handled == FALSE;
    session.Trace({{"type", "outcome"}, {"event", "NewWindowRequested"}, {"uri", args->uri}, {"windowOpened", opened}});
    session.Show((opened ? "new window opened: " : "new window refused: ") + args->uri);
  } else if (kind == "message") {
    Ref<WebMessageArgs> args = Make<WebMessageArgs>(session);
    const Json& message = event.value("message", Json(""));
    args->source = TextOr(event, "source", session.current_url);
    args->json = message.dump();
    if (message.is_string()) args->text = message.get<std::string>();
    // "fromPage": the message is the first group of this pattern in the text
    // of the last NavigateToString, as that document's own script would post it.
    if (event.contains("fromPage")) {
      std::smatch found;
      const std::regex pattern(event["fromPage"].get<std::string>());
      const std::string posted =
          std::regex_search(session.last_html, found, pattern) && found.size() > 1 ? found[1].str() : "";
      args->text = posted;
      args->json = Json(posted).dump();
    }
    session.Trace({{"type", "event"}, {"name", "WebMessageReceived"}, {"source", args->source}, {"json", args->json}});
    session.Show("page posted " + args->json);
    Raise<ICoreWebView2WebMessageReceivedEventHandler>(session, "WebMessageReceived", session.core.get(), args.get());
  } else if (kind == "permission") {
    Ref<PermissionArgs> args = Make<PermissionArgs>(session);
    args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(event.at("kind").get<std::uint32_t>());
    args->uri = TextOr(event, "uri", session.current_url);
    session.Trace({{"type", "event"}, {"name", "PermissionRequested"}, {"kind", args->kind}, {"uri", args->uri}});
    Raise<ICoreWebView2PermissionRequestedEventHandler>(session, "PermissionRequested", session.core.get(), args.get());
    session.Trace(
        {{"type", "outcome"},
         {"event", "PermissionRequested"},
         {"kind", args->kind},
         {"uri", args->uri},
         {"state", args->state},
         // Runtimes before SavesInProfile kept no answer.
         {"savedInProfile", session.script().value("permissionArgs3", true) && args->saves_in_profile != FALSE &&
                                args->state != COREWEBVIEW2_PERMISSION_STATE_DEFAULT}});
    session.Show("permission " + std::to_string(static_cast<int>(args->kind)) + " -> state " +
                 std::to_string(static_cast<int>(args->state)));
  } else if (kind == "key") {
    Ref<KeyArgs> args = Make<KeyArgs>(session);
    args->kind = static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(event.value("kind", 0u));
    args->virtual_key = event.at("virtualKey").get<std::uint32_t>();
    args->lparam = event.value("lParam", 0);
    args->status = COREWEBVIEW2_PHYSICAL_KEY_STATUS{event.value("repeatCount", 1u),  event.value("scanCode", 0u),
                                                    event.value("isExtendedKey", 0), event.value("isMenuKeyDown", 0),
                                                    event.value("wasKeyDown", 0),    event.value("isKeyReleased", 0)};
    session.Trace({{"type", "event"},
                   {"name", "AcceleratorKeyPressed"},
                   {"kind", args->kind},
                   {"virtualKey", args->virtual_key}});
    Raise<ICoreWebView2AcceleratorKeyPressedEventHandler>(session, "AcceleratorKeyPressed", session.controller.get(),
                                                          args.get());
    session.Trace({{"type", "outcome"},
                   {"event", "AcceleratorKeyPressed"},
                   {"virtualKey", args->virtual_key},
                   {"handled", args->handled != FALSE}});
    session.Show("key " + std::to_string(args->virtual_key) + (args->handled ? " handled" : " to page"));
  } else if (kind == "resource") {
    Ref<Request> request = Make<Request>(session);
    request->uri = event.at("uri").get<std::string>();
    // The arguments hold the request's only reference of the runtime's.
    Ref<ResourceArgs> args = Make<ResourceArgs>(session, std::move(request));
    session.Trace({{"type", "event"},
                   {"name", "WebResourceRequested"},
                   {"uri", args->request->uri},
                   {"request", args->request->id()}});
    Raise<ICoreWebView2WebResourceRequestedEventHandler>(session, "WebResourceRequested", session.core.get(),
                                                         args.get());
  } else if (kind == "contextMenu") {
    // A right-click: the menu the runtime would show, item names in order.
    INT32 command = 1;
    Ref<ContextMenuItems> menu = MakeMenu(session, event.at("items"), command);
    Ref<ContextMenuArgs> args = Make<ContextMenuArgs>(session, menu);
    session.Trace({{"type", "event"}, {"name", "ContextMenuRequested"}, {"items", event.at("items")}});
    Raise<ICoreWebView2ContextMenuRequestedEventHandler>(session, "ContextMenuRequested", session.core.get(),
                                                         args.get());
    const Json shown = MenuAsJson(*menu.get());
    const bool handled = args->handled != FALSE;
    // A menu is shown only with the runtime's menus on and not handled by the host.
    const bool menus_on = session.settings && session.settings->ContextMenusEnabled();
    session.Trace({{"type", "outcome"},
                   {"event", "ContextMenuRequested"},
                   {"items", shown},
                   {"handled", handled},
                   {"shown", menus_on && !handled}});
    session.Show("context menu: " + shown.dump());
  } else if (kind == "notification") {
    RaiseNotification(session, event);
  } else if (kind == "closeNotification") {
    RaiseNotificationClose(session, event);
  } else if (kind == "processFailed") {
    Ref<ProcessFailedArgs> args = Make<ProcessFailedArgs>(session);
    args->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(event.at("kind").get<std::uint32_t>());
    // The page's notifications go with its renderer (or the whole browser).
    if (args->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
        args->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      EndPageNotifications(session);
    }
    session.Trace({{"type", "event"}, {"name", "ProcessFailed"}, {"kind", args->kind}});
    if (args->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      // The browser process is gone: its controller, browser and settings
      // answer nothing from now on, and its area is empty. Only a new
      // environment and controller bring a browser back. The exit is the
      // last thing its handlers hear; then it lets go of them.
      std::map<std::string, std::vector<Registration>> released = session.CloseBrowser();
      RaiseTo<ICoreWebView2ProcessFailedEventHandler>(session, released["ProcessFailed"], "ProcessFailed",
                                                      session.core.get(), args.get());
      // What the user sees of the host's window with no browser in it.
      Json outcome = HostWindowSeen(session);
      outcome.update({{"type", "outcome"}, {"event", "ProcessFailed"}, {"kind", args->kind}});
      session.Trace(std::move(outcome));
      return;
    }
    if (args->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      session.Show("the page's renderer exited: error page");
    }
    Raise<ICoreWebView2ProcessFailedEventHandler>(session, "ProcessFailed", session.core.get(), args.get());
  } else if (kind == "zoom") {
    // The user's Ctrl +/- or Ctrl+wheel: for this page only.
    if (!session.controller) return;
    session.controller->zoom = ClampZoom(event.at("factor").get<double>());
    RaiseZoomFactorChanged(session);
  } else if (kind == "fullScreen") {
    // A video's fullscreen button, or requestFullscreen; "enter": false leaves.
    session.core->full_screen = event.value("enter", true) ? TRUE : FALSE;
    session.Trace({{"type", "event"},
                   {"name", "ContainsFullScreenElementChanged"},
                   {"fullScreen", session.core->full_screen != FALSE}});
    Raise<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
        session, "ContainsFullScreenElementChanged", session.core.get(), static_cast<IUnknown*>(nullptr));
    // The window as the user sees it once the host's handler has returned.
    Json outcome = HostWindowSeen(session);
    outcome.update({{"type", "outcome"},
                    {"event", "ContainsFullScreenElementChanged"},
                    {"fullScreen", session.core->full_screen != FALSE},
                    {"fitted", session.controller && [&] {
                       RECT client{};
                       ::GetClientRect(session.controller->parent, &client);
                       return ::EqualRect(&client, &session.controller->bounds) != FALSE;
                     }()}});
    session.Trace(std::move(outcome));
  } else if (kind == "window") {
    // The user's hand on the host window, not the runtime's: minimise,
    // restore or maximise it as the caption buttons and the taskbar do.
    const std::string show = event.at("show").get<std::string>();
    const int command = show == "minimize" ? SW_MINIMIZE : show == "maximize" ? SW_MAXIMIZE : SW_RESTORE;
    HWND top = session.controller ? ::GetAncestor(session.controller->parent, GA_ROOT) : nullptr;
    session.Trace({{"type", "event"}, {"name", "window"}, {"show", show}});
    if (top != nullptr) ::ShowWindow(top, command);
    // What the user would now see: the browser shown or hidden, its area the
    // window's client area or not, the keys in it or not.
    RECT client{};
    if (top != nullptr) ::GetClientRect(session.controller->parent, &client);
    const bool fitted = session.controller && ::EqualRect(&client, &session.controller->bounds) != FALSE;
    session.Trace({{"type", "outcome"},
                   {"event", "window"},
                   {"show", show},
                   {"iconic", top != nullptr && ::IsIconic(top) != FALSE},
                   {"browserShown", session.controller && session.controller->visible != FALSE},
                   {"fitted", fitted},
                   {"browserFocused", session.browser_window != nullptr && ::GetFocus() == session.browser_window}});
  } else {
    session.Trace({{"type", "error"}, {"text", "unknown page event \"" + kind + "\""}});
  }
}

}  // namespace sim
