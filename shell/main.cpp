// Tarnwick: a native window around the Tarnwick web application.

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/links/app_link.h"
#include "shell/reports/crash_report.h"
#include "shell/links/external_link_windows.h"
#include "shell/links/link_handover.h"
#include "shell/reports/log_file.h"
#include "shell/policy/policy.h"
#include "shell/startup/profile.h"
#include "shell/startup/restart_registration.h"
#include "shell/links/program_arguments.h"
#include "webview2/base/scope_exit.h"
#include "shell/instance/single_instance.h"
#include "shell/startup/startup_failure_box.h"
#include "shell/window/kept_window.h"
#include "shell/window/window_windows.h"
#include "shell/startup/windows_path.h"
#include "shell/updates/app_page.h"
#include "shell/updates/update_functions.h"
#include "shell/updates/update_gate_windows.h"
#include "shell/updates/update_install_windows.h"
#include "shell/updates/updater_windows.h"
#include "tarnwick/build_settings.h"
#include "tarnwick/update_settings.h"
#include "tarnwick/version.h"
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
  // Before any window: the taskbar groups Tarnwick's windows, and Windows
  // names its notifications, by this id, which the Start-menu shortcut the
  // installer makes carries too. Without it, nothing but the name is lost.
  ::SetCurrentProcessExplicitAppUserModelID(tarnwick::settings::kAppUserModelId);

  // The window, the loop and every call into the browser run on this thread,
  // which must be a single-threaded COM apartment before anything else.
  webview2::InitializeComOnThisThread();

  const std::vector<std::string> arguments = tarnwick::programArguments();
  // A copy of the program in the updates folder that runs an update's install.
  // (A build without updates never starts one, nor links any of the
  // updater: each use of it here is behind kUpdatesOn.)
  if (tarnwick::settings::kUpdatesOn && !arguments.empty() && arguments.front() == tarnwick::kInstallUpdateArgument) {
    return tarnwick::runUpdateInstall(arguments);
  }
  // The page a tarnwick: link names, or why it names none.
  const std::optional<tarnwick::AppPage> linked = tarnwick::appPageFromArguments(arguments);
  // What a later start hands over is the link as it came, judged again there.
  const std::string link = linked && *linked ? arguments.front() : std::string();
  // While an update is installed, this program's files are being replaced:
  // the install's launcher starts the installed one when it has finished,
  // and this start ends before it has done anything else.
  if (tarnwick::settings::kUpdatesOn && tarnwick::updateInstallRunning()) {
    tarnwick::startAfterUpdateInstall(link);
    return 0;
  }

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
  // Neither is worth a failed start. A start that does not hold the profile
  // adds its lines to the running instance's log and never rotates it.
  const auto [logs, logs_error] = tarnwick::logFolder();
  if (!logs_error) {
    const bool owner = outcome == Outcome::First || outcome == Outcome::NotTrusted;
    const tarnwick::LogRole role = owner ? tarnwick::LogRole::Owner : tarnwick::LogRole::Guest;
    if (Error error = tarnwick::startLogFile(logs, role)) webview2::log::Println("Warning: " + error.message());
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
  // An install that ended is logged with its code; one whose launcher was
  // ended still replaces this program's files, and this start ends. An
  // update kept when the session ended is installed now, before the window.
  const tarnwick::Version own_version{TARNWICK_VERSION_MAJOR, TARNWICK_VERSION_MINOR, TARNWICK_VERSION_PATCH};
#if defined(TARNWICK_TEST_FIRST_UPDATE_CHECK_MS)
  constexpr std::uint32_t kFirstCheckMs = TARNWICK_TEST_FIRST_UPDATE_CHECK_MS;  // test builds only
#else
  constexpr std::uint32_t kFirstCheckMs = tarnwick::kFirstUpdateCheckMs;
#endif
  const tarnwick::UpdaterSettings update_settings{tarnwick::settings::kUpdateUrl, tarnwick::settings::kUpdatePublicKey,
                                                  tarnwick::settings::kUpdateSigner, own_version, kFirstCheckMs};
  if (tarnwick::settings::kUpdatesOn && tarnwick::runningInstalledCopy() &&
      (tarnwick::readInstallAtStart(own_version) == tarnwick::InstallAtStart::Running ||
       tarnwick::installKeptUpdate(update_settings, link))) {
    return 0;
  }
  if (!logs_error) {
    if (Error error = tarnwick::armCrashReports(logs)) {
      webview2::log::Println("Warning: crash reports are off: " + error.message());
    }
    if (auto report = tarnwick::takeLastCrashReport(logs)) {
      webview2::log::Println("a crash report was written at the last run: " + *report);
    }
  }

  // The window's place and the zoom are kept beside the browser's profile,
  // not inside it.
  tarnwick::KeptWindow kept(tarnwick::JoinWindowsPath({profile, ".."}));
  constexpr webview2::Point kMinimumSize{980, 680};
  const std::string first_page = linked && *linked ? linked->url : std::string(tarnwick::settings::kStartUrl);

  // Hears the user's presses for the links handed to the default browser;
  // started once the window is up, and outlives the browser.
  tarnwick::ExternalLinks external_links;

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
  options.OpenExternally = [&external_links](std::string_view url) noexcept { external_links.Open(url); };
  // The app's own pages, the only ones whose messages reach the bridge and
  // that the table below answers, are the app host's: the sign-in host (often
  // another party's identity provider) and the blank page may be shown and
  // get nothing more.
  options.OwnPages = tarnwick::appPage;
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
  // The app's notifications are Tarnwick's own, from its notification-area
  // icon, which stays from the first one until the window closes, so the
  // user can come back to the app from there; a burst shows one per 2 s.
  options.PageNotifications = webview2::HostOptions::Notifications{};
  // The web app's unread count (navigator.setAppBadge) on the taskbar button.
  options.AppBadge = true;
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
  if (const auto restored = kept.Placement(kMinimumSize)) {
    options.MainWindow.InitialPlacement = webview2::WindowSpec::Placement{restored->Frame, restored->Maximized};
  }
  // The user's zoom holds for every page and the next start; kept with the
  // window, not at every step of a Ctrl+wheel.
  options.Zoom = kept.Zoom();
  // Once the window is being destroyed, a link handed over would open nowhere.
  bool window_gone = false;
  options.MainWindow.Closing = [&claim, &kept, &window_gone](std::uintptr_t window) noexcept {
    window_gone = true;
    claim.PublishWindow(nullptr);
    claim.PublishReceiver(nullptr);
    kept.Keep(reinterpret_cast<HWND>(window));
  };
  // A sign-out, a shutdown or a restart for updates ends the process without
  // a close; after a restart Windows starts the program at the page left.
  // A verified update is installed at the next start, not while the session ends.
  std::conditional_t<tarnwick::settings::kUpdatesOn, tarnwick::Updater, tarnwick::NoUpdater> updater;
  options.MainWindow.SessionEnding = [&kept, &first_page, &updater](std::uintptr_t window) noexcept {
    kept.Keep(reinterpret_cast<HWND>(window));
    updater.KeepForNextStart();
    try {
      tarnwick::registerForRestart(kept.Page(first_page));
    } catch (...) {
      // Out of memory: the registration made at the start holds.
    }
  };

  // A verified update is installed once the window and the browser are gone
  // (declared before them, so it runs after them), on a normal close only.
  std::string relaunch_link;
  tarnwick::ScopeExit install_update([&]() noexcept { updater.InstallOnClose(relaunch_link); });

  auto [view, create_error] = webview2::NewWithOptions(std::move(options));
  if (view == nullptr) exitWithStartupFailure(create_error);
  tarnwick::ScopeExit destroy([view]() noexcept { view->Destroy(); });
  kept.Watch(view);
  tarnwick::registerForRestart(first_page);

  view->SetSize(kMinimumSize.X, kMinimumSize.Y, webview2::HintMin);
  view->Navigate(first_page);

  if (Error error = external_links.Start()) {
    webview2::log::Println("Warning: links to other sites will not open in the default browser: " + error.message());
  }

  // Links from later starts. A message may arrive while a runtime callback
  // pumps messages, so the page is opened from the loop, not from here; one
  // that cannot open there is refused, and the later start opens it itself.
  tarnwick::LinkReceiver receiver;
  const Error receiver_error = receiver.Create([view, &window_gone](std::string page) {
    return !window_gone && view->Dispatch([view, page = std::move(page)] {
      const auto window = static_cast<HWND>(view->Window());
      if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
      ::SetForegroundWindow(window);
      view->Navigate(page);
    });
  });
  if (receiver_error) {
    webview2::log::Println("Warning: links from later starts are off: " + receiver_error.message());
  } else if (!window_gone) {  // closed during start-up: nothing to publish
    claim.PublishReceiver(receiver.Window());
  }
  // Pages of the app offer "Restart now": a normal close, the install, and
  // the new version at the page given (tarnwick.update.restart(location.href)).
  view->Bind("tarnwick.update.state", tarnwick::updateStateFunction([&updater] { return updater.Status(); }));
  view->Bind("tarnwick.update.restart",
             tarnwick::updateRestartFunction([&updater, &relaunch_link, view](std::string page) -> Error {
               if (std::string_view(updater.Status().state) != "ready") return Error("no update is ready");
               relaunch_link = tarnwick::relaunchLinkFor(page);
               ::PostMessageW(static_cast<HWND>(view->Window()), WM_CLOSE, 0, 0);
               return {};
             }));
  updater.Start(update_settings);
  const Error ended = view->Run();
  // Nothing opens from here on, and the failure's box may stay up a while.
  claim.PublishReceiver(nullptr);
  if (ended) {
    if (HWND window = static_cast<HWND>(view->Window())) kept.Keep(window);
    exitWithStartupFailure(ended);
  }
#if defined(TARNWICK_FAULT_AFTER_CLOSE)
  // A test build only: the fault a bug would make, once the window was seen.
  tarnwickTestFault();
#endif
  return 0;
}
