// Tarnwick.exe's start and memory against the bare window program, launched
// the same way in the same run. Not a test: prints figures and their ratios.
//
//   bench_start <Tarnwick.exe beside the simulated runtime> <bare_window.exe> [launches]
//
// Start: from just before CreateProcess until Tarnwick.exe asks the runtime
// for its environment (the simulated runtime's entry records the time), and
// until the bare program has shown its window (it records the time itself).
// Memory: the process's private bytes (committed private memory) once the
// start page has loaded (the bare program: once its window is shown), after
// the same short settling.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/process_usage.h"

namespace {

using tarnwick::testing::ChildProcess;
using tarnwick::testing::Json;
using tarnwick::testing::Lines;
using tarnwick::testing::ReadTrace;
using tarnwick::testing::TempFolder;

constexpr DWORD kTimeoutMs = 30000;
constexpr DWORD kSettleMs = 300;

std::uint64_t SystemTimeNow() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The time of the runtime's entry call, once the start page has loaded too.
std::optional<std::uint64_t> EntryOnceLoaded(const std::wstring& trace_path) {
  const std::vector<Json> trace = ReadTrace(trace_path);
  const std::vector<Json> entries = Lines(trace, "entry");
  if (entries.empty() || !entries.front().contains("requestedAt") ||
      Lines(trace, "outcome", "event", "DocumentCreated").empty()) {
    return std::nullopt;
  }
  return entries.front()["requestedAt"].get<std::uint64_t>();
}

// The time the bare program wrote once its line is complete.
std::optional<std::uint64_t> ShownAt(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string written = text.str();
  if (written.empty() || written.back() != '\n') return std::nullopt;
  return std::strtoull(written.c_str(), nullptr, 10);
}

using Mark = std::optional<std::uint64_t> (*)(const std::wstring& path);

// Polls until `mark` finds its time in the file.
std::optional<std::uint64_t> WaitFor(Mark mark, const std::wstring& path) {
  const ULONGLONG deadline = ::GetTickCount64() + kTimeoutMs;
  while (::GetTickCount64() < deadline) {
    if (auto value = mark(path)) return value;
    ::Sleep(2);
  }
  return std::nullopt;
}

struct Launch {
  double start_ms = 0;
  double private_kib = 0;
};

// Starts the program, waits for its mark in `mark_file`, measures, and closes
// its window as the user's close button does.
std::optional<Launch> Measure(const std::wstring& program, const wchar_t* window_class,
                              const std::vector<tarnwick::testing::EnvironmentChange>& environment,
                              const std::wstring& mark_file, Mark mark) {
  ::DeleteFileW(mark_file.c_str());
  ChildProcess child;
  const std::uint64_t started = SystemTimeNow();
  if (!child.Start(program, L"", environment)) {
    std::fprintf(stderr, "bench_start: cannot start %ls (error %lu)\n", program.c_str(), ::GetLastError());
    return std::nullopt;
  }
  std::optional<std::uint64_t> marked = WaitFor(mark, mark_file);
  HWND window = child.WaitForWindow(window_class, kTimeoutMs);
  std::optional<Launch> launch;
  if (marked && window != nullptr) {
    ::Sleep(kSettleMs);
    if (std::size_t private_bytes = tarnwick::testing::SampleUsage(child.Process()).private_bytes) {
      launch = Launch{static_cast<double>(*marked - started) / 10000.0, static_cast<double>(private_bytes) / 1024.0};
    }
  } else {
    std::fprintf(stderr, "bench_start: %ls did not reach its mark\n", program.c_str());
  }
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (child.Wait(kTimeoutMs).timed_out) ::TerminateProcess(child.Process(), 1);
  return launch;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_start <Tarnwick.exe> <bare_window.exe> [launches]\n");
    return 2;
  }
  const std::wstring tarnwick(argv[1], argv[1] + std::strlen(argv[1]));
  const std::wstring bare(argv[2], argv[2] + std::strlen(argv[2]));
  const int launches = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  TempFolder folder;
  const std::wstring trace = folder.Path() + L"\\trace.jsonl";
  const std::wstring shown = folder.Path() + L"\\shown.txt";
  const tarnwick::testing::LocalAppDataFolder local(folder.Path());
  const std::vector<tarnwick::testing::EnvironmentChange> app_environment = {{L"TARNWICK_SIM_TRACE", false, trace},
                                                                             {L"TARNWICK_SIM_SCRIPT", true, L""}};
  const std::vector<tarnwick::testing::EnvironmentChange> bare_environment = {{L"TARNWICK_BENCH_SHOWN", false, shown}};

  auto app = [&] { return Measure(tarnwick, L"webview", app_environment, trace, EntryOnceLoaded); };
  auto floor = [&] { return Measure(bare, L"bare_window", bare_environment, shown, ShownAt); };

  // One of each first: the first start creates the profile, and both pay for
  // a cold file cache.
  if (!app() || !floor()) return 1;
  std::vector<double> app_start, app_memory, floor_start, floor_memory;
  for (int i = 0; i < launches; ++i) {
    auto a = app();
    auto f = floor();
    if (!a || !f) return 1;
    app_start.push_back(a->start_ms);
    app_memory.push_back(a->private_kib);
    floor_start.push_back(f->start_ms);
    floor_memory.push_back(f->private_kib);
    std::printf("launch %d: Tarnwick.exe %.1f ms, %.0f KiB private; bare window %.1f ms, %.0f KiB private\n", i + 1,
                a->start_ms, a->private_kib, f->start_ms, f->private_kib);
  }
  std::printf("start: Tarnwick.exe to environment requested %.1f ms (median); bare window shown %.1f ms (median)\n",
              Median(app_start), Median(floor_start));
  std::printf("start ratio (Tarnwick.exe / bare window): %.3f\n", Median(app_start) / Median(floor_start));
  std::printf("private bytes after start: Tarnwick.exe %.0f KiB (median); bare window %.0f KiB (median)\n",
              Median(app_memory), Median(floor_memory));
  std::printf("memory ratio (Tarnwick.exe / bare window): %.3f\n", Median(app_memory) / Median(floor_memory));
  return 0;
}
