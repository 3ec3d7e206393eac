#pragma once

// The web view host: one top-level window on one thread, with the embedded
// browser filling it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview2/base/error.h"
#include "webview2/base/hint.h"
#include "webview2/base/window_geometry.h"
#include "webview2/bind.h"
#include "webview2/bridge/bound_function.h"

namespace webview2 {

// A URL predicate: UTF-8 URL in, true to allow. May be empty where the option
// says what that means.
using UrlPredicate = std::function<bool(std::string_view url)>;

// The top-level window that construction creates.
struct WindowSpec {
  std::string Title;          // caption, UTF-8
  std::uintptr_t Width = 0;   // outer width in pixels; 0 means 640
  std::uintptr_t Height = 0;  // outer height in pixels; 0 means 480
  std::uintptr_t IconId = 0;  // icon resource id in the executable; 0: the system's icon
  bool Center = false;        // centre on the primary screen
  // 0xRRGGBB, painted behind the browser and given to it for pages without a
  // background, so that no white shows before the first page draws. Unset:
  // the window paints nothing of its own and the browser keeps its white.
  std::optional<std::uint32_t> Background;
  // Called once with the new window's handle, before it is registered and shown.
  std::function<void(std::uintptr_t window)> ConfigureWindow;
  // Where the window opens instead of Width, Height and Center: its outer
  // frame in screen pixels, already at the scale of the monitor it lands on,
  // used as given; maximised, the frame is where it restores to.
  struct Placement {
    Rect Frame;
    bool Maximized = false;
  };
  std::optional<Placement> InitialPlacement;
  // Called once when the window is being destroyed, before anything else
  // happens to it: it still has its size, position and state. A hook that
  // throws is ignored.
  std::function<void(std::uintptr_t window)> Closing;
  // Called when Windows ends the session (a sign-out, a shutdown, a restart
  // for updates or by an installer's Restart Manager): the process is then
  // ended without the window being destroyed, so Closing never runs. Called
  // when Windows asks whether the session may end (the window lets it),
  // unless a page is fullscreen, and again when it ends, with the window as
  // it was before the page's fullscreen. A session that goes on after all
  // (another program said no) leaves the window as it was. A hook that
  // throws is ignored.
  std::function<void(std::uintptr_t window)> SessionEnding;
};

// What a page may ask for, by the runtime's kinds; Other is every kind this
// list does not name (one a newer runtime adds included).
enum class Permission {
  Microphone,
  Camera,
  Location,
  Notifications,
  OtherSensors,
  ClipboardRead,
  MultipleAutomaticDownloads,
  FileReadWrite,
  Autoplay,
  LocalFonts,
  MidiSystemExclusiveMessages,
  WindowManagement,
  Other,
};

// The answer to a page's request: granted or refused without a prompt, or
// left to the runtime, which asks the user as it usually does.
enum class PermissionAnswer { Allow, Deny, Ask };

// The answers for the app's own pages, by kind. One that throws refuses.
using PermissionTable = std::function<PermissionAnswer(Permission)>;

// The program's own page for an app page that cannot be reached (see
// HostOptions::Offline). In the texts, {host} is the host that did not answer
// and {seconds} the wait until the next try; every text shows as text.
struct OfflinePage {
  std::string Unreachable;              // "Tarnwick can't reach {host}."
  std::string NotSecure;                // the server's certificate was refused
  std::string Retrying;                 // "Check your connection. Trying again in {seconds} seconds."
  std::string TryAgain;                 // the button
  std::uint32_t Background = 0x1b1b1f;  // 0xRRGGBB
  std::uint32_t Text = 0xe8e6e3;
  std::uint32_t Accent = 0x3a6ff0;  // the button
};

// The host's construction options.
struct HostOptions {
  bool DebugMode = false;  // context menus and developer tools
  // Outside debug mode: the runtime's context menus with their editing items
  // only (cut, copy, paste, undo, spelling...), where the runtime lets them
  // be filtered (ICoreWebView2_11); elsewhere menus stay off.
  bool EditingContextMenus = false;
  std::string DataPath;  // browser profile folder; empty: the embedding's default
  // The keys go to the browser whenever the window has them: on activation,
  // after a title-bar click or a move or size, on a restore, and when the
  // window itself gets the focus.
  bool Autofocus = false;
  UrlPredicate NavigationAllowed;  // empty: every navigation proceeds
  UrlPredicate NewWindowAllowed;   // empty: every new-window request is refused
  // Which pages are the app's own: they may message the host (and so call
  // bound functions) and are answered by OwnPagePermissions. Empty:
  // NavigationAllowed decides, and with neither, every page is. Set it on its own when the
  // navigation rules may be wider than the pages trusted with the bridge.
  UrlPredicate OwnPages;
  // Called with a top-level navigation or new-window request that the
  // predicates refused, when the runtime says the user started it and (a
  // navigation) it is no redirect; after the runtime's event has returned, on
  // the window thread. The request stays refused: the app's window never goes
  // there. The URL is the page's: the callback judges it. Empty: nothing.
  std::function<void(std::string_view url)> OpenExternally;
  // Set: a request of one of the app's own pages gets the table's answer;
  // every other page's or frame's request is refused without a prompt; and no
  // answer is kept in the profile (where the runtime keeps them), so a changed
  // table holds at once. Empty: the runtime answers every request itself.
  PermissionTable OwnPagePermissions;
  // A page's fullscreen (a video's button, requestFullscreen) covers the
  // window's whole monitor, without caption or frame; leaving it brings back
  // the frame, the style and the place (maximised or not) the window had,
  // and so does closing it meanwhile, before MainWindow.Closing runs. Off:
  // the page's fullscreen fills the client area only.
  bool PageFullScreen = false;
  // The page zoom the browser starts at (1.0 is 100%), kept as its default.
  // A zoom the user sets (Ctrl +/-/0, Ctrl+wheel) then holds across
  // navigations and a new browser, and is told to ZoomChanged after the
  // runtime's event, on the window thread; a factor the runtime brings into
  // its range is kept as brought. With neither set, the runtime's own rules
  // hold: the user's zoom lasts until the next navigation.
  std::optional<double> Zoom;
  std::function<void(double zoom)> ZoomChanged;
  // Set: a web notification (`new Notification(...)`) of one of the app's
  // own pages is the program's: shown as a balloon from the window's
  // notification-area icon (the window's icon, its title as the tip; the
  // icon stays from the first balloon until the window closes), the taskbar
  // button flashing while the window is behind. A click on the balloon or
  // the icon brings the window forward with the keys in the page. One new
  // balloon per GapMs at most: those in between end unshown, the newest is
  // shown when the gap is over. Every other page's or frame's notification is
  // refused, never shown. Unset, or a runtime without notification events:
  // the runtime shows them its own way.
  struct Notifications {
    std::uint32_t GapMs = 2000;
  };
  std::optional<Notifications> PageNotifications;
  // Set: navigator.setAppBadge(n) and clearAppBadge() (the Badging API) in
  // the app's own top-level documents show the count on the window's
  // taskbar button (1 to 9, "9+", a dot for no number; "N unread" for screen
  // readers), through the page bridge; a frame gets none of ours.
  bool AppBadge = false;
  // Set: a top-level navigation that fails on the way to the server (no
  // network, name not resolved, refused, reset, timed out, a TLS failure) shows
  // this page instead of the browser's own, which is switched off; the
  // failed page is tried again (2, 4, 8 … seconds, at most a minute, at once
  // on the page's button; once a minute while minimised) and shown once it
  // answers. A cancelled navigation and an HTTP error the server answered stay
  // as they are. The page is the program's own: no bridge, no permissions, and
  // no page can open it. A certificate the system does not trust is refused
  // outright, and the page says so.
  std::optional<OfflinePage> Offline;
  WindowSpec MainWindow;
};

// The host's public interface.
class WebView {
 public:
  virtual ~WebView() = default;

  // Lets pages call `function` by name through window.external.invoke; see
  // bind.h for the parameter and result types it takes. Safe from any thread.
  // Binding a name again replaces the function for later calls; an empty name
  // is refused.
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, BoundFunction>) Error Bind(std::string_view name, F&& function) {
    return Bind(name, bindFunction(std::forward<F>(function)));
  }
  virtual Error Bind(std::string_view name, BoundFunction function) = 0;
  virtual void Destroy() = 0;
  // Runs `closure` on the window thread, after what was dispatched before it.
  // Safe from any thread. False once the loop has ended: the closure then
  // never runs (its captures are released at once).
  virtual bool Dispatch(std::function<void()> closure) = 0;
  virtual void Eval(std::string_view script) = 0;
  virtual void Init(std::string_view script) = 0;
  virtual void Navigate(std::string_view url) = 0;
  // Runs the window thread's loop until it is asked to end; the error that
  // ended the browser, if that is what ended it.
  virtual Error Run() = 0;
  virtual void SetHtml(std::string_view html) = 0;
  virtual void SetSize(std::intptr_t width, std::intptr_t height, Hint hint) = 0;
  virtual void SetTitle(std::string_view title) = 0;
  virtual void Terminate() = 0;
  virtual void* Window() = 0;
  // The page shown now, and the zoom the browser keeps as its default
  // (HostOptions::Zoom, then the user's last; 1 with neither zoom option set),
  // read from the browser when asked: what is kept for the next start is
  // never behind an event whose listener has still to run. The page is the
  // last one allowed while no browser is ready, and empty before any.
  // Window thread.
  virtual std::string Url() = 0;
  virtual double Zoom() = 0;
};

// Creates the host, its window and the browser inside it, on the calling
// thread, which must later call Run. Null and the error (its wrapped errors
// are the lines that led to it, innermost first) when the browser could not
// be embedded; the window then stays, and the caller is expected to end the
// process. The host lives until the process ends.
Result<WebView*> NewWithOptions(HostOptions options);

// Makes the calling thread a single-threaded COM apartment, as the runtime
// requires of the thread that creates and calls the browser: the program's
// entry calls it first, on the thread that will run the window. A refusal
// (the thread is already in another apartment) is logged as a warning; the
// runtime then refuses to create the browser, which is reported there.
void InitializeComOnThisThread() noexcept;

// Whether `window` (of any process) is a host window: the top-level window
// this library makes.
bool IsHostWindow(void* window) noexcept;

}  // namespace webview2
