// Dispatch onto the window thread, against the bare floor under it: a
// PostThreadMessage from another thread taken by GetMessage.
//
// Throughput: one producer thread queues N items as fast as it can; the window
// thread runs them. Latency: one item at a time, from the moment it is handed
// over until it runs on the window thread. Printed with the floor from the
// same run and their ratio, since the machines vary.
//
// From a message: what the page-call bridge does with each page message. A
// message posted to the window, whose handler dispatches one item, until the
// item runs; the floor is the same message handled without the item, the two
// kinds alternating in the same loop.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "webview2/host/host.h"

namespace {

// The window without a browser: only the queue is measured.
class NoBrowser final : public webview2::browser {
 public:
  webview2::Error Embed(HWND) override { return webview2::Error(); }
  webview2::Error Failure() const override { return webview2::Error(); }
  std::uint64_t Document() const override { return 0; }
  void EvalInDocument(std::string_view script, std::uint64_t) override { Eval(script); }
  void Eval(std::string_view) override {}
  void Focus() override {}
  void Init(std::string_view) override {}
  void Navigate(std::string_view) override {}
  void NavigateToString(std::string_view) override {}
  webview2::Error NotifyParentWindowPositionChanged() override { return {}; }
  void Resize() override {}
  void SetVisible(bool) override {}
  std::string Url() const override { return {}; }
  double Zoom() const override { return 1.0; }
};

// Below the 10,000 posted messages a thread queue holds.
constexpr int kBurst = 8000;
constexpr int kPings = 2000;
constexpr UINT kFloorMessage = WM_APP + 1;
constexpr UINT kFloorStop = WM_APP + 2;
// To the window: wParam 0 is handled at once, 1 dispatches an item.
constexpr UINT kWindowPing = WM_APP + 3;

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / frequency;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  double per_second;
  double median_latency_us;
};

// The floor: thread messages straight through GetMessage.
Figures MeasureFloor() {
  const DWORD window_thread = ::GetCurrentThreadId();
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make sure the queue exists

  std::thread producer([&] {
    for (int i = 0; i < kBurst; ++i) {
      while (!::PostThreadMessageW(window_thread, kFloorMessage, 0, 0)) ::Sleep(0);
    }
    ::PostThreadMessageW(window_thread, kFloorStop, 0, 0);
  });
  const double start = Now();
  int received = 0;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kFloorStop) ++received;
  const double elapsed = Now() - start;
  producer.join();

  std::vector<double> latencies;
  std::atomic<double> sent_at{0};
  HANDLE ran = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread pinger([&] {
    for (int i = 0; i < kPings; ++i) {
      sent_at = Now();
      ::PostThreadMessageW(window_thread, kFloorMessage, 0, 0);
      ::WaitForSingleObject(ran, INFINITE);
    }
    ::PostThreadMessageW(window_thread, kFloorStop, 0, 0);
  });
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kFloorStop) {
    latencies.push_back((Now() - sent_at) * 1e6);
    ::SetEvent(ran);
  }
  pinger.join();
  ::CloseHandle(ran);
  return {received / elapsed, Median(latencies)};
}

// A host runs its loop once (nothing runs after its quit message), so the
// two measurements use a host each.
Figures MeasureDispatch(webview2::webview& host, webview2::webview& ping_host) {
  std::atomic<int> done{0};
  double finished_at = 0;
  std::thread producer([&] {
    for (int i = 0; i < kBurst; ++i) {
      host.Dispatch([&] {
        if (++done == kBurst) {
          finished_at = Now();
          host.Terminate();
        }
      });
    }
  });
  const double start = Now();
  host.Run();
  producer.join();
  const double elapsed = finished_at - start;

  std::vector<double> latencies;
  std::atomic<double> sent_at{0};
  HANDLE ran = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread pinger([&] {
    for (int i = 0; i < kPings; ++i) {
      sent_at = Now();
      ping_host.Dispatch([&] {
        latencies.push_back((Now() - sent_at) * 1e6);
        ::SetEvent(ran);
      });
      ::WaitForSingleObject(ran, INFINITE);
    }
    ping_host.Dispatch([&] { ping_host.Terminate(); });
  });
  ping_host.Run();
  pinger.join();
  ::CloseHandle(ran);
  return {kBurst / elapsed, Median(latencies)};
}

// The window's handler for the pings, in front of the host's own procedure.
struct PingTarget {
  webview2::webview* host = nullptr;
  WNDPROC host_procedure = nullptr;
  std::atomic<double> sent_at{0};
  HANDLE done = nullptr;
  std::vector<double> floor;
  std::vector<double> dispatched;
};
PingTarget ping_target;

LRESULT CALLBACK PingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kWindowPing) return ::CallWindowProcW(ping_target.host_procedure, window, message, wparam, lparam);
  if (wparam == 0) {
    ping_target.floor.push_back((Now() - ping_target.sent_at) * 1e6);
    ::SetEvent(ping_target.done);
  } else {
    ping_target.host->Dispatch([] {
      ping_target.dispatched.push_back((Now() - ping_target.sent_at) * 1e6);
      ::SetEvent(ping_target.done);
    });
  }
  return 0;
}

// Median latencies, dispatched from the window's handler and the floor.
struct FromMessage {
  double dispatched_us;
  double floor_us;
};

FromMessage MeasureFromMessage(webview2::webview& host) {
  ping_target.host = &host;
  ping_target.done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWND window = host.hwnd();
  ping_target.host_procedure =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PingProcedure)));
  std::thread pinger([&] {
    for (int i = 0; i < 2 * kPings; ++i) {
      ping_target.sent_at = Now();
      ::PostMessageW(window, kWindowPing, i % 2, 0);
      ::WaitForSingleObject(ping_target.done, INFINITE);
    }
    host.Dispatch([&] { host.Terminate(); });
  });
  host.Run();
  pinger.join();
  ::CloseHandle(ping_target.done);
  return {Median(ping_target.dispatched), Median(ping_target.floor)};
}

}  // namespace

int main() {
  auto* embedded = new NoBrowser();
  webview2::HostOptions options;
  options.MainWindow.Title = "bench";
  webview2::webview* host = webview2::newHost(options, *embedded);
  webview2::webview* ping_host = webview2::newHost(options, *embedded);
  webview2::webview* message_host = webview2::newHost(options, *embedded);
  if (host == nullptr || ping_host == nullptr || message_host == nullptr) {
    std::fprintf(stderr, "could not create the host window\n");
    return 1;
  }
  MeasureFloor();  // warm-up: the first round pays for Wine's and the queue's start-up
  const Figures floor = MeasureFloor();
  const Figures dispatch = MeasureDispatch(*host, *ping_host);
  const FromMessage from_message = MeasureFromMessage(*message_host);
  std::printf("dispatch throughput: %.0f closures/s; floor (PostThreadMessage to GetMessage): %.0f messages/s\n",
              dispatch.per_second, floor.per_second);
  std::printf("throughput ratio (dispatch / floor): %.3f\n", dispatch.per_second / floor.per_second);
  std::printf("median latency: dispatch %.1f us; floor %.1f us\n", dispatch.median_latency_us, floor.median_latency_us);
  std::printf("latency ratio (dispatch / floor): %.3f\n", dispatch.median_latency_us / floor.median_latency_us);
  std::printf("median latency from a message: dispatched by its handler %.1f us; handled alone %.1f us\n",
              from_message.dispatched_us, from_message.floor_us);
  std::printf("from a message latency ratio (dispatched / handled alone): %.3f\n",
              from_message.dispatched_us / from_message.floor_us);
  return 0;
}
