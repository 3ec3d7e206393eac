// Tarnwick: a native window around the Tarnwick web application.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/links/app_link.h"
#include "shell/reports/crash_report.h"
#include "shell/links/external_link_windows.h"
#include "shell/links/link_handover.h"
#include "shell/reports/log_file.h"
#include "shell/policy/policy.h"
#include "shell/startup/profile.h"
#include "shell/links/program_arguments.h"
#include "webview2/base/scope_exit.h"
#include "shell/instance/single_instance.h"
#include "shell/startup/startup_failure_box.h"
#include "shell/window/window_placement.h"
#include "shell/window/window_windows.h"
#include "shell/startup/windows_path.h"
#include "tarnwick/build_settings.h"
#include "webview2/base/error.h"
#include "webview2/base/log.h"
#include "webview2/webview.h"

#if defined(TARNWICK_FAULT_AFTER_CLOSE)
void tarnwickTestFault();  // tests/shell/reports/test_faults.cpp
#endif

int main() {
  using tarnwick::exitWithStartupFailure;
  using webview2::Error;

  // Before any load: every later one, the system's own included (a shell
  // extension a file dialog pulls in), searches the system folder and the
  // program's folder only, never the working folder or PATH.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  ::SetDllDirectoryW(L"");

  // The window, the loop and every call into the browser run on this thread,
  // which must be a single-threaded COM apartment before anything else.
  webview2::InitializeComOnThisThread();

  const std::vector<std::string> arguments = tarnwick::programArguments();
  // The page a tarnwick: link names, or why it names none.
  const std::optional<tarnwick::AppPage> linked = tarnwick::appPageFromArguments(arguments);
  // What a later start hands over is the link as it came, judged again there.
  const std::string link = linked && *linked ? arguments.front() : std::string();

  auto [profile, locate_error] = tarnwick::desktopProfileDir();
  if (locate_error) exitWithStartupFailure(locate_error.Prefixed("locate desktop profile: "));
  if (auto error = tarnwick::createProfileDir(profile)) {
    exitWithStartupFailure(error.Prefixed("create desktop profile: "));
  }

  // Two browsers on one profile folder fail: a second start in this session
  // hands its link to the running window, or brings it forward, and ends
  // without a browser. It claims the profile before it touches the log or the
  // crash reports, which are the first instance's.
  tarnwick::InstanceClaim claim;
  const auto hand_over = [&link](const tarnwick::FirstInstance& first) noexcept {
    if (!link.empty()) {
      if (first.receiver == nullptr || !tarnwick::handLinkOver(first.receiver, first.process_id, link)) return false;
    } else if (first.window == nullptr) {
      return false;
    }
    if (first.window != nullptr) tarnwick::bringForward(first.window);
    return true;
  };
  constexpr DWORD kHandOverWaitMs = 30000;
  const auto [outcome, claim_error] = claim.Claim(profile, hand_over, kHandOverWaitMs);
  using Outcome = tarnwick::InstanceClaim::Outcome;

  // A GUI program's standard error reaches no user: the log and the crash
  // reports go beside the profile, where a user can find them for a report.
  // Neither is worth a failed start.
  const auto [logs, logs_error] = tarnwick::logFolder();
  if (!logs_error) {
    if (Error error = tarnwick::startLogFile(logs)) webview2::log::Println("Warning: " + error.message());
  }
  if (outcome == Outcome::Failed) exitWithStartupFailure(claim_error);
  if (linked && !*linked) {
    webview2::log::Println("The link given to Tarnwick was not opened: " +
                           std::string(tarnwick::describe(linked->refusal)));
  }
  if (outcome == Outcome::HandedOver) return 0;
  if (outcome == Outcome::NoWindow) {
    webview2::log::Println("Tarnwick is already running on this profile folder, without a window to show");
    return 0;
  }
  if (outcome == Outcome::NotTrusted) {
    webview2::log::Println("A program that is not Tarnwick holds this profile folder's claim: starting without it");
  }
  if (!logs_error) {
    if (Error error = tarnwick::armCrashReports(logs)) {
      webview2::log::Println("Warning: crash reports are off: " + error.message());
    }
    if (auto report = tarnwick::takeLastCrashReport(logs)) {
      webview2::log::Println("a crash report was written at the last run: " + *report);
    }
  }

  // The window's place is kept beside the browser's profile, not inside it.
  const std::string app_folder = tarnwick::JoinWindowsPath({profile, ".."});
  constexpr webview2::Point kMinimumSize{980, 680};

  webview2::HostOptions options;
  options.DebugMode = false;
  // Right-click offers cut, copy, paste and spelling suggestions, nothing else.
  options.EditingContextMenus = true;
  options.DataPath = profile;
  options.Autofocus = true;
  options.NavigationAllowed = tarnwick::allowedNavigation;
  options.NewWindowAllowed = tarnwick::allowedNewWindow;
  // A link the user clicked to another site opens in their own browser
  // instead of doing nothing; the app's window still never goes there.
  options.OpenExternally = tarnwick::openExternally;
  // Pages of the app read the clipboard and notify without asking; a call
  // asks the user for the camera and microphone; nothing else is given.
  // Other pages and frames get nothing (the library refuses them).
  options.OwnPagePermissions = [](webview2::Permission permission) noexcept {
    using webview2::Permission;
    using webview2::PermissionAnswer;
    switch (permission) {
      case Permission::ClipboardRead:
      case Permission::Notifications: return PermissionAnswer::Allow;
      case Permission::Camera:
      case Permission::Microphone: return PermissionAnswer::Ask;
      default: return PermissionAnswer::Deny;
    }
  };
  // A video's fullscreen button fills the screen, as in a browser.
  options.PageFullScreen = true;
  // Without the network, or the app's server: a calm page of the app's own
  // colours that comes back by itself, never the browser's.
  options.Offline = webview2::OfflinePage{
      .Unreachable = "Tarnwick can't reach {host}.",
      .NotSecure = "Tarnwick can't reach {host} securely: the connection is not private.",
      .Retrying = "Check your connection. Trying again in {seconds} seconds.",
      .TryAgain = "Try again now",
      .Background = tarnwick::kCaptionRgb,
  };
  options.MainWindow.Title = "Tarnwick";
  options.MainWindow.Width = 1440;
  options.MainWindow.Height = 960;
  options.MainWindow.IconId = 32512;
  options.MainWindow.Center = true;
  options.MainWindow.Background = tarnwick::kCaptionRgb;  // no white before the page
  options.MainWindow.ConfigureWindow = [&claim](std::uintptr_t window) noexcept {
    tarnwick::configureWindowFrame(window);
    claim.PublishWindow(reinterpret_cast<HWND>(window));
  };
  if (const auto restored = tarnwick::loadWindowPlacement(app_folder, kMinimumSize)) {
    options.MainWindow.InitialPlacement = webview2::WindowSpec::Placement{restored->Frame, restored->Maximized};
  }
  // The user's zoom holds for every page and the next start; kept on close
  // with the window, not at every step of a Ctrl+wheel.
  options.Zoom = tarnwick::loadZoom(app_folder);
  std::optional<double> changed_zoom;
  options.ZoomChanged = [&changed_zoom](double zoom) noexcept { changed_zoom = zoom; };
  options.MainWindow.Closing = [&claim, &app_folder, &changed_zoom](std::uintptr_t window) noexcept {
    claim.PublishWindow(nullptr);
    claim.PublishReceiver(nullptr);
    tarnwick::saveWindowPlacement(app_folder, reinterpret_cast<HWND>(window));
    if (changed_zoom) tarnwick::saveZoom(app_folder, *changed_zoom);
  };

  auto [view, create_error] = webview2::NewWithOptions(std::move(options));
  if (view == nullptr) exitWithStartupFailure(create_error);
  tarnwick::ScopeExit destroy([view]() noexcept { view->Destroy(); });

  view->SetSize(kMinimumSize.X, kMinimumSize.Y, webview2::HintMin);
  view->Navigate(linked && *linked ? linked->url : std::string(tarnwick::settings::kStartUrl));

  // Links from later starts. A message may arrive while a runtime callback
  // pumps messages, so the page is opened from the loop, not from here.
  tarnwick::LinkReceiver receiver;
  const Error receiver_error = receiver.Create([view](std::string page) {
    view->Dispatch([view, page = std::move(page)] {
      const auto window = static_cast<HWND>(view->Window());
      if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
      ::SetForegroundWindow(window);
      view->Navigate(page);
    });
  });
  if (receiver_error) {
    webview2::log::Println("Warning: links from later starts are off: " + receiver_error.message());
  } else {
    claim.PublishReceiver(receiver.Window());
  }
  if (Error ended = view->Run()) exitWithStartupFailure(ended);
#if defined(TARNWICK_FAULT_AFTER_CLOSE)
  // A test build only: the fault a bug would make, once the window was seen.
  tarnwickTestFault();
#endif
  return 0;
}
