#pragma once

// The Chromium object against the simulated runtime, found by the real
// loader selection as the WebView2Loader.dll beside this program: a script
// and a trace file for the simulator, a host window, and this thread's
// message pump.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "webview2/edge/chromium.h"
#include "webview2/host/dispatch_queue.h"
#include "webview2/host/notification_area.h"

namespace chromium_test {

using Json = nlohmann::json;
namespace edge = webview2::edge;

inline constexpr char kStart[] = "https://app.test/start";

// Allows the app's own host only.
bool OwnHost(std::string_view uri);

// The warnings logged while it lives (the runtime's version, a note, is not
// one of them).
class LoggedWarnings {
 public:
  LoggedWarnings();
  ~LoggedWarnings();
  LoggedWarnings(const LoggedWarnings&) = delete;
  LoggedWarnings& operator=(const LoggedWarnings&) = delete;
  const std::vector<std::string>& Lines() const;
};

// A script file and a trace file for the simulator, named in the
// environment variables it reads on every start.
class SimFiles {
 public:
  explicit SimFiles(const Json& script = Json::object());
  ~SimFiles();
  SimFiles(const SimFiles&) = delete;
  SimFiles& operator=(const SimFiles&) = delete;

  const std::wstring& ScriptPath() const { return script_path_; }
  std::vector<Json> Trace() const;
  // The trace lines whose fields include all of `fields`.
  std::vector<Json> Find(const Json& fields) const;
  // The sequence number of the first line with `fields`; 0 when there is none.
  int SeqOf(const Json& fields) const;

 private:
  std::wstring script_path_;
  std::wstring trace_path_;
};

// A visible top-level window whose procedure runs `hook` on WM_APP, and the
// embedding's deferred work (its host's dispatch queue here) on WM_APP + 1.
HWND NewHostWindow();
extern std::function<void()> hook;
// The icon that the host windows' procedure hands its messages to; null: none.
extern webview2::NotificationArea* notification_area;

// Dispatches this thread's messages until none is left (the quit message is
// left in the queue).
void Pump();
// Pumps for `milliseconds`, for deliveries that come through timers.
void PumpFor(DWORD milliseconds);

// Strings the simulator handed out that are not released yet.
long LiveStrings();

// One embedding: the simulator's files, a host window, the options and a
// Chromium made with them on first use.
struct Embedding {
  explicit Embedding(const Json& script = Json::object());
  ~Embedding();
  // The Chromium, made with `options` and `page_message` when first asked for.
  edge::Chromium& Browser();
  // Embed in the window, then pump until the simulator is idle.
  bool Embed();
  // Navigate to the start page and pump until idle.
  void Open();

  SimFiles files;
  HWND window = nullptr;
  webview2::HostOptions options;
  // The host's bridge; unset: no page message route.
  std::function<void(std::string_view)> page_message;
  // The host's window rule for the page's fullscreen; unset: none.
  std::function<void(bool)> page_full_screen;
  // Whether the host can take deferred work; false plays a loop that has ended.
  bool run_later_works = true;
  std::unique_ptr<webview2::DispatchQueue> queue;
  // The host's notification-area icon; unset: the host has none.
  std::unique_ptr<webview2::NotificationArea> notifications;
  std::unique_ptr<edge::Chromium> chromium;
};

}  // namespace chromium_test
