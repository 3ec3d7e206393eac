// One long session of the assembled host in one process, as Tarnwick.exe
// builds it: a real window from NewWithOptions, the shell's navigation policy,
// and the simulated runtime found as the installed WebView2Loader.dll beside
// this program. Four threads hand the window thread 100,000 closures, the
// page makes 20,000 calls to a bound function, and the window goes back and
// forth between two pages 1,000 times, all at once, in rounds. Whatever the
// session leaves behind shows in the process's private bytes and handles.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/policy/policy.h"
#include "tarnwick/build_settings.h"
#include "tests/support/process_usage.h"
#include "trace_tail.h"
#include "webview2/webview.h"
#include "webview2/webview.h"

namespace {

using Json = nlohmann::json;

constexpr int kThreads = 4;
constexpr int kRounds = 100;
constexpr int kClosuresPerThreadPerRound = 250;  // 100,000 closures in all
constexpr int kCallsPerRound = 200;              // 20,000 page calls
constexpr int kNavigationsPerRound = 20;         // 2,000 navigations: 1,000 there and back
constexpr int kOperationsPerRound = kThreads * kClosuresPerThreadPerRound + kCallsPerRound + kNavigationsPerRound;
// A page keeps a few calls pending at once, not one at a time.
constexpr std::int64_t kCallsInFlight = 16;

// What may legitimately grow between the two samples:
// - the simulator keeps every object it ever made, among them each
//   navigation's two event argument objects (104 and 56 bytes), its URL (36)
//   and their places in its object list (2 x 16, in a doubling array): with
//   heap block headers at most 288 bytes a navigation, 570,240 over the 1,980
//   between the samples; the whole session grows by 512 to 576 KiB here;
// - heap high-water marks that the first round did not reach, counted in the
//   heap's commit steps of 64 KiB: 96 KiB, at most one step more.
// One leaked block of the smallest size per navigation (1,980 x 64 bytes with
// its header), per page call (19,800 x 64) or per closure (99,000 x 64) is
// more than that: checked with deliberate leaks.
constexpr std::size_t kSimulatorBytesPerNavigation = 288;
constexpr std::size_t kHeapSlack = 96 * 1024;
// Handles: a lock or condition that is contended for the first time after
// the warm-up gets its kernel object then; a leak of one handle per operation
// of any kind adds at least 1,980.
constexpr DWORD kHandleSlack = 16;

using tarnwick::testing::SampleUsage;
using tarnwick::testing::Usage;

std::wstring Widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId());
}

// The argument the page passes with call n, and what the bound function
// makes of it: a quote and text beyond ASCII cross every conversion.
std::string ArgumentOf(std::int64_t n) {
  return "call " + std::to_string(n) + " \"é✓\"";
}
bool Refused(std::int64_t n) {
  return n % 10 == 0;
}
std::string ResultOf(std::int64_t n) {
  return ArgumentOf(n) + "/" + std::to_string(n * 3);
}

// A text field of a trace line; empty when the line has none.
std::string Text(const Json& line, const char* key) {
  const auto found = line.find(key);
  return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

using PostWebMessage = HRESULT (*)(HWND window, const wchar_t* text);

class Soak {
 public:
  Soak(webview2::WebView& view, PostWebMessage post, soak::TraceTail& trace)
      : view_(view), post_(post), trace_(trace), window_(static_cast<HWND>(view.Window())) {}

  // The bound function: the page's end of the session's calls.
  std::pair<std::string, webview2::Error> Echo(std::int64_t n, const std::string& argument) {
    ++calls_answered_;
    if (argument != ArgumentOf(n)) Problem("call " + std::to_string(n) + " got " + argument);
    if (Refused(n)) return {"", webview2::Error("refused " + std::to_string(n))};
    return {ResultOf(n), webview2::Error()};
  }

  // On the window thread, before Run: the start page; the session follows.
  void Start() {
    started_at_ = last_progress_at_ = GetTickCount64();
    Navigate();
    current_ = this;
    timer_ = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &Soak::OnTimer);
    if (timer_ == 0) {
      Problem("no timer for the session's driver");
      Finish();
    }
  }

  // Navigations of the session that have completed (the start page's is not one).
  int navigations() const { return completions_ > 0 ? completions_ - 1 : 0; }

  // After Run has returned.
  void JoinThreads() {
    Release();
    for (std::thread& thread : threads_) thread.join();
  }

  std::vector<std::string> problems;
  int problem_count = 0;
  std::array<int, kThreads> next_closure{};  // by thread: the sequence number due next
  std::int64_t next_reply = 0;               // the call id whose reply is due next
  int echoes = 0;
  int refused_posts = 0;
  bool probe_inside_call = false;
  int rounds = 0;
  Usage early, end;
  ULONGLONG run_milliseconds = 0;

 private:
  void Problem(std::string text) {
    if (++problem_count <= 20) problems.push_back(std::move(text));
  }

  void RunClosure(int thread, int sequence) {
    if (sequence != next_closure[thread]) {
      Problem("thread " + std::to_string(thread) + ": closure " + std::to_string(sequence) + " ran where " +
              std::to_string(next_closure[thread]) + " was due");
    }
    next_closure[thread] = sequence + 1;
  }

  void DispatchThread(int thread) {
    for (int round = 0; round < kRounds; ++round) {
      {
        std::unique_lock lock(m_);
        round_started_.wait(lock, [&] { return started_round_ >= round || released_; });
        if (started_round_ < round) return;
      }
      for (int i = 0; i < kClosuresPerThreadPerRound; ++i) {
        const int sequence = round * kClosuresPerThreadPerRound + i;
        view_.Dispatch([this, thread, sequence] { RunClosure(thread, sequence); });
      }
    }
    // Still here for the last sample, as it was for the first.
    std::unique_lock lock(m_);
    round_started_.wait(lock, [&] { return released_; });
  }

  void StartRound(int round) {
    {
      std::lock_guard lock(m_);
      started_round_ = round;
    }
    round_started_.notify_all();
  }

  void Release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    round_started_.notify_all();
  }

  // As the page bridge posts it: after the document's token.
  static constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

  HRESULT PostCall(std::int64_t n) {
    const Json message = {{"id", n}, {"method", "soak.echo"}, {"params", {n, ArgumentOf(n)}}};
    return post_(window_, Widen(kToken + message.dump()).c_str());
  }

  // The next page, there or back: the app host's and the sign-in host's.
  void Navigate() {
    static const std::string there = std::string("https://") + tarnwick::settings::kSignInHost + "/soak/b";
    static const std::string back = std::string("https://") + tarnwick::settings::kAppHost + "/soak/a";
    loading_ = completions_ % 2 == 1 ? there : back;
    awaited_completion_ = completions_ + 1;
    view_.Navigate(loading_);
  }

  void OnTraceLine(const Json& line) {
    const std::string type = Text(line, "type");
    const std::string name = type == "call"      ? Text(line, "method")
                             : type == "invoked" ? Text(line, "handler")
                             : type == "outcome" ? Text(line, "event")
                                                 : Text(line, "name");
    if (type == "error") {
      Problem("simulator: " + line.dump());
    } else if (type == "call") {
      if (name == "(wrong thread)" && Text(line, "object") == "SimRuntimePostWebMessage") {
        ++refused_posts;
      } else if (!name.empty() && name.front() == '(') {
        Problem("refused by the runtime: " + line.dump());
      }
      if (line.contains("refs") && line["refs"].is_number() && line["refs"].get<long>() < 0) {
        Problem("released too often: " + line.dump());
      }
      if (name == "ExecuteScript") CheckReply(line);
      if (name == "PostWebMessageAsJson") ++echoes;
    } else if (type == "event" && name == "NavigationCompleted") {
      // The runtime's own record of the load: the host registers no handler
      // for this event.
      completed_uri_ = Text(line, "uri");
      ++completions_;
      if (completed_uri_ != loading_) Problem("loaded " + completed_uri_ + ", not " + loading_);
    } else if (type == "invoked") {
      if (Text(line, "result") != "0x0") Problem("a handler failed: " + line.dump());
    } else if (type == "outcome" && name == "NavigationStarting" && line.value("cancelled", true)) {
      Problem("navigation refused: " + line.dump());
    }
  }

  // window._rpc[<id>].resolve(<JSON>); window._rpc[<id>] = undefined, or
  // reject with the message as a JSON string: for the call due next, in the
  // document of the token.
  void CheckReply(const Json& line) {
    const std::string script = Text(line, "script");
    const std::int64_t n = next_reply++;
    const std::string id = std::to_string(n);
    const std::string head = std::string("if(window.external?.ownsToken?.(\"") + kToken + "\")){window._rpc[" + id +
                             "]." + (Refused(n) ? "reject(" : "resolve(");
    const std::string tail = "); window._rpc[" + id + "] = undefined}";
    if (Text(line, "result") != "0x0") Problem("reply " + id + " refused: " + line.dump());
    if (script.size() < head.size() + tail.size() || script.compare(0, head.size(), head) != 0 ||
        script.compare(script.size() - tail.size(), tail.size(), tail) != 0) {
      Problem("reply for " + id + " expected, got " + script.substr(0, 200));
      return;
    }
    const Json value =
        Json::parse(script.substr(head.size(), script.size() - head.size() - tail.size()), nullptr, false);
    const std::string expected = Refused(n) ? "refused " + id : ResultOf(n);
    if (value != Json(expected)) Problem("reply " + id + " carries " + script.substr(0, 200));
  }

  bool RoundDone(int round) const {
    const int closures = (round + 1) * kClosuresPerThreadPerRound;
    for (int next : next_closure) {
      if (next < closures) return false;
    }
    return next_reply > static_cast<std::int64_t>(round + 1) * kCallsPerRound &&
           navigations() == (round + 1) * kNavigationsPerRound && completions_ >= awaited_completion_;
  }

  // The window thread's share of the session. A timer runs it whenever the
  // thread has nothing else queued: the runtime's deliveries and the
  // dispatched closures come first, since timer messages wait for an empty
  // queue, so the driver never crowds them out.
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
    Soak& soak = *current_;
    if (soak.finished_) return;
    bool again = false;
    try {
      again = soak.Step();
    } catch (const std::exception& e) {
      soak.Problem(std::string("the session's driver failed: ") + e.what());
    }
    if (!again) soak.Finish();
  }

  // False once the session is over.
  bool Step() {
    std::string error;
    if (!trace_.Read([this](const Json& line) { OnTraceLine(line); }, error)) {
      Problem(error);
      return false;
    }
    const ULONGLONG now = GetTickCount64();
    const std::int64_t progress =
        next_closure[0] + next_closure[1] + next_closure[2] + next_closure[3] + next_reply + completions_;
    if (progress != last_progress_) {
      last_progress_ = progress;
      last_progress_at_ = now;
    } else if (now - last_progress_at_ > 60000) {
      Problem("nothing moved for a minute: round " + std::to_string(rounds) + ", closures due " +
              std::to_string(next_closure[0]) + " " + std::to_string(next_closure[1]) + " " +
              std::to_string(next_closure[2]) + " " + std::to_string(next_closure[3]) + ", reply due " +
              std::to_string(next_reply) + ", call due " + std::to_string(next_call_) + ", pages loaded " +
              std::to_string(completions_) + " of " + std::to_string(awaited_completion_));
      return false;
    }
    if (problem_count > 1000) return false;

    if (!session_started_) {
      // The start page first: only a loaded page of the app can post.
      if (completions_ == 0) return true;
      // The hook refuses other threads, and delivers later, never inside the call.
      std::thread([this] { wrong_thread_result_ = post_(window_, L"{}"); }).join();
      if (wrong_thread_result_ != RPC_E_WRONG_THREAD) Problem("a post from another thread was taken");
      const int before = calls_answered_;
      if (FAILED(PostCall(0))) Problem("posting call 0 failed");
      probe_inside_call = calls_answered_ != before;
      session_started_ = true;
      for (int thread = 0; thread < kThreads; ++thread) {
        threads_.emplace_back([this, thread] { DispatchThread(thread); });
      }
      StartRound(0);
    }
    // A reply goes only to the document that made the call, so the page
    // moves on once its calls are answered, and calls wait for the next
    // page to load; the dispatched closures run across both.
    const bool page_loaded = completions_ >= awaited_completion_;
    if (page_loaded && next_call_ == next_reply && navigations() < (rounds + 1) * kNavigationsPerRound) {
      Navigate();
    }
    const std::int64_t calls = static_cast<std::int64_t>(rounds + 1) * kCallsPerRound;
    while (completions_ >= awaited_completion_ && next_call_ <= calls && next_call_ - next_reply < kCallsInFlight) {
      if (FAILED(PostCall(next_call_++))) Problem("posting a call failed");
    }
    if (RoundDone(rounds)) {
      ++rounds;
      if (rounds == 1) early = SampleUsage(GetCurrentProcess());
      if (rounds == kRounds) {
        end = SampleUsage(GetCurrentProcess());
        return false;
      }
      StartRound(rounds);
    }
    return true;
  }

  void Finish() {
    finished_ = true;
    if (timer_ != 0) KillTimer(nullptr, timer_);
    run_milliseconds = GetTickCount64() - started_at_;
    Release();
    view_.Terminate();
  }

  static inline Soak* current_ = nullptr;
  UINT_PTR timer_ = 0;
  bool finished_ = false;
  webview2::WebView& view_;
  PostWebMessage post_;
  soak::TraceTail& trace_;
  HWND window_;
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable round_started_;
  int started_round_ = -1;  // under m_
  bool released_ = false;   // under m_
  bool session_started_ = false;
  int calls_answered_ = 0;
  HRESULT wrong_thread_result_ = S_OK;
  std::int64_t next_call_ = 1;
  std::string loading_;
  std::string completed_uri_;
  int completions_ = 0;
  int awaited_completion_ = 0;
  std::int64_t last_progress_ = -1;
  ULONGLONG started_at_ = 0;
  ULONGLONG last_progress_at_ = 0;
};

long LiveStrings(HMODULE loader) {
  auto probe = reinterpret_cast<long (*)()>(reinterpret_cast<void*>(GetProcAddress(loader, "SimRuntimeLiveStrings")));
  return probe ? probe() : -1;
}

TEST(Soak, ALongSessionLeavesNothingBehind) {
  webview2::InitializeComOnThisThread();
  soak::TraceTail trace(TempPath(L"tarnwick-soak-trace-"));
  ASSERT_TRUE(trace.opened());
  SetEnvironmentVariableW(L"TARNWICK_SIM_SCRIPT", nullptr);
  SetEnvironmentVariableW(L"TARNWICK_SIM_TRACE", trace.path().c_str());

  webview2::HostOptions options;
  options.DataPath = "";
  options.NavigationAllowed = tarnwick::allowedNavigation;
  options.NewWindowAllowed = tarnwick::allowedNewWindow;
  options.MainWindow.Title = "Tarnwick soak";
  options.MainWindow.Width = 800;
  options.MainWindow.Height = 600;
  auto [view, create_error] = webview2::NewWithOptions(std::move(options));
  ASSERT_NE(view, nullptr) << create_error.message();

  // The simulator, loaded as the installed loader.
  HMODULE loader = GetModuleHandleW(L"WebView2Loader.dll");
  ASSERT_NE(loader, nullptr);
  auto post =
      reinterpret_cast<PostWebMessage>(reinterpret_cast<void*>(GetProcAddress(loader, "SimRuntimePostWebMessage")));
  ASSERT_NE(post, nullptr) << "WebView2Loader.dll is not the simulated runtime";

  Soak soak(*view, post, trace);
  ASSERT_FALSE(
      view->Bind("soak.echo", [&soak](std::int64_t n, std::string argument) { return soak.Echo(n, argument); }));
  const long strings_before = LiveStrings(loader);
  soak.Start();
  const webview2::Error ended = view->Run();
  EXPECT_FALSE(ended) << ended.message();
  soak.JoinThreads();

  const long long bytes_grown =
      static_cast<long long>(soak.end.private_bytes) - static_cast<long long>(soak.early.private_bytes);
  const long long handles_grown = static_cast<long long>(soak.end.handles) - static_cast<long long>(soak.early.handles);
  std::cout << "session: " << soak.rounds << " rounds, " << soak.rounds * kOperationsPerRound << " operations, "
            << soak.run_milliseconds << " ms\n"
            << "after the first " << kOperationsPerRound << " operations: private bytes " << soak.early.private_bytes
            << ", handles " << soak.early.handles << "\n"
            << "at the end: private bytes " << soak.end.private_bytes << ", handles " << soak.end.handles
            << " (grown by " << bytes_grown << " bytes, " << handles_grown << " handles)" << std::endl;

  for (const std::string& problem : soak.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(soak.problem_count, 0);
  ASSERT_EQ(soak.rounds, kRounds);
  for (int next : soak.next_closure) EXPECT_EQ(next, kRounds * kClosuresPerThreadPerRound);
  EXPECT_EQ(soak.next_reply, std::int64_t{kRounds} * kCallsPerRound + 1);
  EXPECT_EQ(soak.echoes, kRounds * kCallsPerRound + 1) << "every page message goes back to the page";
  EXPECT_EQ(soak.navigations(), kRounds * kNavigationsPerRound);
  EXPECT_EQ(soak.refused_posts, 1);
  EXPECT_FALSE(soak.probe_inside_call) << "a page message was delivered inside the post";
  EXPECT_EQ(LiveStrings(loader), strings_before) << "strings from the runtime not released";

  const std::size_t navigations_after_sample = (kRounds - 1) * kNavigationsPerRound;
  EXPECT_LE(soak.end.private_bytes,
            soak.early.private_bytes + kHeapSlack + navigations_after_sample * kSimulatorBytesPerNavigation);
  EXPECT_LE(soak.end.handles, soak.early.handles + kHandleSlack);
}

}  // namespace
