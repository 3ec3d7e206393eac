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
// Steps: what each step the program takes before its window costs, each
// timed once in a fresh process of its own (bench_start --steps), in the
// program's order, against the bare window's start; and the parts of the
// claim and of the crash-report writer (bench_start --parts).
#include <windows.h>

#include <sddl.h>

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

#include "shell/instance/single_instance.h"
#include "shell/links/program_arguments.h"
#include "shell/reports/crash_report.h"
#include "shell/reports/log_file.h"
#include "shell/startup/profile.h"
#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/process_usage.h"
#include "webview2/webview.h"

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

// Milliseconds since `from` (a performance counter reading).
double MsSince(LARGE_INTEGER from) {
  LARGE_INTEGER now{}, frequency{};
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Times `step` and prints "step <name>: <ms>" for the launching process.
template <typename Step>
void Timed(const char* name, Step step) {
  LARGE_INTEGER from{};
  ::QueryPerformanceCounter(&from);
  step();
  std::printf("step %s: %.4f\n", name, MsSince(from));
}

std::string Utf8(const std::wstring& text) {
  return tarnwick::testing::Narrow(text);
}

// The program's steps before its window, on the folders it would use under
// `app_data`, in its order. This program imports what Tarnwick.exe imports
// (it links the same units), so the same DLLs are loaded before its main.
int RunSteps(const std::wstring& app_data) {
  const std::string product = Utf8(app_data) + "\\Dorvenmoor\\Tarnwick";
  const std::string profile = product + "\\WebView2", logs = product + "\\logs";
  // Under Wine most of this is the display driver's start, which the
  // apartment's hidden window brings forward and which the bare window pays
  // at its first window instead.
  Timed("COM apartment joined", [] { webview2::InitializeComOnThisThread(); });
  Timed("program arguments read", [] { (void)tarnwick::programArguments(); });
  // Asked of Windows twice, for the profile and for the log folder.
  Timed("profile folder located", [] { (void)tarnwick::desktopProfileDir(); });
  Timed("profile folder made", [&] { (void)tarnwick::createProfileDir(profile); });
  tarnwick::InstanceClaim claim;
  Timed("instance claim", [&] {
    (void)claim.Claim(
        profile, [](const tarnwick::FirstInstance&) noexcept { return false; }, 0);
  });
  Timed("log file started", [&] { (void)tarnwick::startLogFile(logs, tarnwick::LogRole::Owner); });
  Timed("crash reports armed (this thread's part)", [&] { (void)tarnwick::armCrashReports(logs); });
  Timed("last crash report read", [&] { (void)tarnwick::takeLastCrashReport(logs); });
  return 0;
}

// The claim's parts, each the Windows calls it makes, in its order (and the
// access list written as text and parsed, as it was made before); then what
// the crash-report writer does on its own thread, beside the window's start.
int RunParts(const std::wstring& app_data) {
  const std::wstring profile = app_data + L"\\Dorvenmoor\\Tarnwick\\WebView2";
  alignas(8) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  Timed("claim: the user's SID", [&] {
    HANDLE token = nullptr;
    DWORD size = 0;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
      ::CloseHandle(token);
    }
  });
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
  Timed("claim: the SID as text, the descriptor from SDDL", [&] {
    wchar_t* text = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::ConvertSidToStringSidW(sid, &text)) {
      const std::wstring access = L"D:P(A;;GA;;;" + std::wstring(text) + L")";
      ::ConvertStringSecurityDescriptorToSecurityDescriptorW(access.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
      ::LocalFree(text);
    }
    ::LocalFree(descriptor);
  });
  Timed("claim: the descriptor built from the SID", [&] {
    SECURITY_DESCRIPTOR descriptor;
    alignas(DWORD) BYTE acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::InitializeAcl(reinterpret_cast<ACL*>(acl), sizeof acl, ACL_REVISION);
    ::AddAccessAllowedAce(reinterpret_cast<ACL*>(acl), ACL_REVISION, GENERIC_ALL, sid);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(acl), FALSE);
    ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  });
  Timed("claim: the namespace attempt", [&] {
    // Wine makes no boundary descriptor, and aborts in the calls after it.
    if (HANDLE boundary = ::CreateBoundaryDescriptorW(L"TarnwickBench", 0)) {
      if (::AddSIDToBoundaryDescriptor(&boundary, sid)) {
        if (HANDLE made = ::CreatePrivateNamespaceW(nullptr, boundary, L"TarnwickBench")) {
          ::ClosePrivateNamespace(made, PRIVATE_NAMESPACE_FLAG_DESTROY);
        }
      }
      ::DeleteBoundaryDescriptor(boundary);
    }
  });
  Timed("claim: the folder's final path", [&] {
    HANDLE folder = ::CreateFileW(profile.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    wchar_t path[MAX_PATH];
    if (folder != INVALID_HANDLE_VALUE) {
      ::GetFinalPathNameByHandleW(folder, path, MAX_PATH, 0);
      ::CloseHandle(folder);
    }
  });
  Timed("claim: the named mapping", [&] {
    HANDLE mapping =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, L"Local\\TarnwickBenchClaim");
    if (mapping != nullptr) {
      if (void* view = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 64)) ::UnmapViewOfFile(view);
      ::CloseHandle(mapping);
    }
  });
  Timed("crash-report writer's thread: dbghelp.dll loaded",
        [] { ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); });
  return 0;
}

// Runs this program in `mode` `launches` times after one warm-up, each a
// fresh process, and gathers each step's times by name, in the order printed.
std::vector<std::pair<std::string, std::vector<double>>> StepTimes(const wchar_t* mode, const std::wstring& app_data,
                                                                   int launches) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<std::pair<std::string, std::vector<double>>> steps;
  for (int i = 0; i <= launches; ++i) {
    ChildProcess child;
    if (!child.Start(self, std::wstring(mode) + L" \"" + app_data + L"\"", {})) {
      return {};
    }
    const tarnwick::testing::ChildResult result = child.Wait(kTimeoutMs);
    if (i == 0) continue;  // the warm-up
    std::istringstream lines(result.stderr_text);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t colon = line.rfind(": ");
      if (line.rfind("step ", 0) != 0 || colon == std::string::npos) continue;
      const std::string name = line.substr(5, colon - 5);
      auto known = std::find_if(steps.begin(), steps.end(), [&](const auto& step) { return step.first == name; });
      if (known == steps.end()) known = steps.insert(steps.end(), {name, {}});
      known->second.push_back(std::strtod(line.c_str() + colon + 2, nullptr));
    }
  }
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--steps") == 0) {
    return RunSteps(std::wstring(argv[2], argv[2] + std::strlen(argv[2])));
  }
  if (argc == 3 && std::strcmp(argv[1], "--parts") == 0) {
    return RunParts(std::wstring(argv[2], argv[2] + std::strlen(argv[2])));
  }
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

  // Each step before the window, against the bare window's start of this run.
  TempFolder steps_folder;
  const double floor_ms = Median(floor_start);
  for (const wchar_t* mode : {L"--steps", L"--parts"}) {
    for (const auto& [name, times] : StepTimes(mode, steps_folder.Path(), std::max(launches, 5))) {
      std::printf("step %s: %.3f ms (median of %zu), ratio to the bare window's start %.4f\n", name.c_str(),
                  Median(times), times.size(), Median(times) / floor_ms);
    }
  }
  return 0;
}
