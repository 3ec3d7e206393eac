// Tarnwick.exe's log file and crash reports, as a user sending a report finds
// them in %LocalAppData%\Dorvenmoor\Tarnwick\logs.

#include <windows.h>

#include <shlobj.h>
#include <dbghelp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/build_settings.h"
#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

constexpr DWORD kTimeoutMs = kAppTimeoutMs;
constexpr std::size_t kCap = 1024 * 1024;

std::wstring TarnwickWithRuntimeExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH;
}
std::wstring CrashingTarnwickExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_CRASHING_EXE_RELATIVE_PATH;
}

std::wstring LogsFolder(const TempFolder& app_data) {
  return app_data.Path() + L"\\Dorvenmoor\\Tarnwick\\logs";
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(const std::wstring& path) {
  std::string text;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  ::CloseHandle(file);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Messages(const std::string& text) {
  std::vector<std::string> messages;
  for (const std::string& line : SplitLines(text)) {
    messages.push_back(line.size() >= 20 ? line.substr(20) : "(short) " + line);
  }
  return messages;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the program with a simulator script, waits for the start page and for
// `until` in the trace, and closes it as the user does.
ChildResult RunWithScript(const std::wstring& program, const TempFolder& app_data, const std::string& script,
                          const std::function<bool(const std::vector<Json>&)>& until = nullptr) {
  TempFolder work;
  const std::wstring script_path = work.Path() + L"\\script.json";
  const std::wstring trace_path = work.Path() + L"\\trace.jsonl";
  WriteFile(script_path, script);
  const LocalAppDataFolder local(app_data.Path());
  ChildProcess app;
  EXPECT_TRUE(app.Start(program, L"",
                        {{L"TARNWICK_SIM_SCRIPT", false, script_path}, {L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  EXPECT_NE(window, nullptr) << "no window appeared";
  EXPECT_TRUE(WaitForStartPage(trace_path)) << "the start page did not load";
  if (until) {
    EXPECT_TRUE(until(WaitForTrace(trace_path, until)));
  }
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return app.Wait(kTimeoutMs);
}

std::string StartPageScript(const std::string& events) {
  return std::string(R"({"pages": {")") + tarnwick::settings::kStartUrl + R"(": [)" + events + "]}}";
}

// What standard error shows goes to the file too, plus the runtime's
// version, which only the file keeps.
TEST(LogFile, HoldsTheLoggedLinesAndTheRuntimeVersion) {
  TempFolder app_data;
  const auto failed_twice = [](const std::vector<Json>& trace) {
    return Lines(trace, "event", "name", "ProcessFailed").size() >= 2;
  };
  const ChildResult result = RunWithScript(TarnwickWithRuntimeExe(), app_data,
                                           StartPageScript(R"({"event": "processFailed", "kind": 6, "times": 1},
                         {"event": "processFailed", "kind": 4, "times": 1})"),
                                           failed_twice);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  const std::string file = ReadAll(LogsFolder(app_data) + L"\\tarnwick.log");
  const std::vector<std::string> expected_stderr = {"Warning: a browser process failed (kind 6)",
                                                    "Warning: a browser process failed (kind 4)"};
  EXPECT_EQ(Messages(result.stderr_text), expected_stderr);
  const std::vector<std::string> expected_file = {"WebView2 runtime simulated",
                                                  "Warning: a browser process failed (kind 6)",
                                                  "Warning: a browser process failed (kind 4)"};
  EXPECT_EQ(Messages(file), expected_file) << file;
  for (const std::string& line : SplitLines(file)) {
    EXPECT_TRUE(IsLogLine(line, line.substr(std::min<std::size_t>(20, line.size())))) << line;
  }
}

// The browser process exits and a new browser comes up in the same window:
// the new one's runtime is named again.
TEST(LogFile, NamesTheRuntimeOncePerBrowser) {
  TempFolder app_data;
  const auto second_browser = [](const std::vector<Json>& trace) {
    return Lines(trace, "event", "name", "EnvironmentCompleted").size() >= 2 &&
           Lines(trace, "outcome", "event", "DocumentCreated").size() >= 2;
  };
  const ChildResult result =
      RunWithScript(TarnwickWithRuntimeExe(), app_data,
                    StartPageScript(R"({"event": "processFailed", "kind": 0, "times": 1})"), second_browser);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  const std::string file = ReadAll(LogsFolder(app_data) + L"\\tarnwick.log");
  const std::vector<std::string> expected = {"WebView2 runtime simulated",
                                             "Warning: the browser process exited; starting a new one",
                                             "WebView2 runtime simulated"};
  EXPECT_EQ(Messages(file), expected) << file;
}

// What pages send stays out of the log: calls that are refused, malformed or
// to no bound function, with secrets in every part, and the page bridge's
// token before them.
TEST(LogFile, KeepsNothingThatPagesSend) {
  TempFolder app_data;
  const auto delivered = [](const std::vector<Json>& trace) {
    return Lines(trace, "event", "name", "WebMessageReceived").size() >= 5;
  };
  const std::string messages = R"(
      {"event": "message", "message": "5ec7e75ec7e75ec7e75ec7e75ec7e75e{\"id\":\"SECRET1\",\"method\":\"m\",\"params\":[]}", "times": 1},
      {"event": "message", "message": "5ec7e75ec7e75ec7e75ec7e75ec7e75e{\"id\":1,\"method\":\"SECRET2\",\"params\":[\"SECRET3\"]}", "times": 1},
      {"event": "message", "message": "5ec7e75ec7e75ec7e75ec7e75ec7e75eSECRET4 {", "times": 1},
      {"event": "message", "message": "SECRET6 {", "times": 1},
      {"event": "message", "message": {"SECRET5": 1}, "times": 1})";
  const ChildResult result = RunWithScript(TarnwickWithRuntimeExe(), app_data, StartPageScript(messages), delivered);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  const std::string file = ReadAll(LogsFolder(app_data) + L"\\tarnwick.log");
  EXPECT_NE(file.find("WebView2 runtime simulated"), std::string::npos) << file;
  EXPECT_NE(file.find("invalid RPC message"), std::string::npos) << "the malformed calls were logged\n" << file;
  EXPECT_EQ(file.find("SECRET"), std::string::npos) << file;
  EXPECT_EQ(result.stderr_text.find("SECRET"), std::string::npos) << result.stderr_text;
  EXPECT_EQ(file.find("5ec7e7"), std::string::npos) << file;
  EXPECT_EQ(result.stderr_text.find("5ec7e7"), std::string::npos) << result.stderr_text;
}

// A page that sends malformed messages without end gets a few lines a
// minute into the file and no more, so it cannot rotate the runtime's version
// away; standard error, which rotates nothing, still shows every one.
TEST(LogFile, LimitsTheLinesAPageCanCause) {
  TempFolder app_data;
  constexpr int kSent = 30;  // standard error is a pipe that is only read at the end
  const auto delivered = [](const std::vector<Json>& trace) {
    return Lines(trace, "event", "name", "WebMessageReceived").size() >= kSent;
  };
  std::string events;
  for (int i = 0; i < kSent; ++i) {
    events += std::string(i == 0 ? "" : ",") + R"({"event": "message", "message": "not a call {", "times": 1})";
  }
  const ChildResult result = RunWithScript(TarnwickWithRuntimeExe(), app_data, StartPageScript(events), delivered);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  const auto malformed = [](const std::vector<std::string>& messages) {
    return std::count_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.rfind("invalid RPC message: ", 0) == 0; });
  };
  const std::string file = ReadAll(LogsFolder(app_data) + L"\\tarnwick.log");
  const std::vector<std::string> kept = Messages(file);
  ASSERT_FALSE(kept.empty()) << file;
  EXPECT_EQ(kept.front(), "WebView2 runtime simulated");
  EXPECT_EQ(malformed(kept), 20) << file;
  EXPECT_EQ(malformed(Messages(result.stderr_text)), kSent);
}

// A file near its cap from an earlier run becomes the predecessor, replacing
// the one before; the new file starts with this run's lines.
TEST(LogFile, RotatesAtTheCapKeepingOnePredecessor) {
  TempFolder app_data;
  const std::wstring logs = LogsFolder(app_data);
  ASSERT_EQ(::SHCreateDirectoryExW(nullptr, logs.c_str(), nullptr), ERROR_SUCCESS);
  const std::string nearly_full = std::string(kCap - 10, 'x') + "\n";
  WriteFile(logs + L"\\tarnwick.log", nearly_full);
  WriteFile(logs + L"\\tarnwick.log.1", "the oldest run\n");
  const ChildResult result = RunAndClose(TarnwickWithRuntimeExe(), app_data.Path());
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
  EXPECT_EQ(ReadAll(logs + L"\\tarnwick.log.1"), nearly_full);
  const std::string current = ReadAll(logs + L"\\tarnwick.log");
  EXPECT_EQ(Messages(current), std::vector<std::string>{"WebView2 runtime simulated"}) << current;
  EXPECT_EQ(FilesIn(logs, L"tarnwick.log*"), (std::vector<std::wstring>{L"tarnwick.log", L"tarnwick.log.1"}));
}

// A later start on the running instance's profile adds its lines to the same
// file but never rotates it. Rotated under the running instance, the file
// would fill on as the predecessor, and that instance's next rotation would
// replace it: a whole generation of the log gone.
TEST(LogFile, ASecondStartNeverRotatesTheRunningInstancesLog) {
  const std::string refused = "The link given to Tarnwick was not opened: it is not a tarnwick://open/ link";
  const std::string first_line = "WebView2 runtime simulated";
  constexpr std::size_t kLinePrefix = 20;  // "YYYY/MM/DD HH:MM:SS "
  const struct {
    const char* name;
    std::size_t room;  // bytes under the cap once the first instance has written its line
    bool kept;         // the second start's line is in the file
  } cases[] = {
      {"room for the second start's line", kLinePrefix + refused.size() + 1, true},
      {"no room: the line is left out, not rotated", kLinePrefix + refused.size(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder app_data;
    const std::wstring logs = LogsFolder(app_data);
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, logs.c_str(), nullptr), ERROR_SUCCESS);
    const std::string earlier = std::string(kCap - c.room - (kLinePrefix + first_line.size() + 1) - 1, 'x') + "\n";
    WriteFile(logs + L"\\tarnwick.log", earlier);
    const std::wstring trace_path = app_data.Path() + L"\\trace.jsonl";
    const LocalAppDataFolder local(app_data.Path());
    ChildProcess first;
    ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
    HWND window = first.WaitForWindow(L"webview", kTimeoutMs);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForStartPage(trace_path));
    ASSERT_TRUE(PollFor([&] { return Messages(ReadAll(logs + L"\\tarnwick.log")).size() == 2; }));

    ChildProcess second;
    ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), L"\"https://elsewhere.example/\"", {}));
    const ChildResult handed = second.Wait(kTimeoutMs);
    EXPECT_EQ(handed.exit_code, 0u) << handed.stderr_text;
    EXPECT_TRUE(IsSingleLogLine(handed.stderr_text, refused)) << handed.stderr_text;

    EXPECT_FALSE(Exists(logs + L"\\tarnwick.log.1")) << "rotated by the second start";
    const std::string file = ReadAll(logs + L"\\tarnwick.log");
    EXPECT_TRUE(file.compare(0, earlier.size(), earlier) == 0) << "the earlier lines stay where they were";
    std::vector<std::string> expected = {first_line};
    if (c.kept) expected.push_back(refused);
    const std::vector<std::string> messages = Messages(file.substr(earlier.size()));
    EXPECT_EQ(messages, expected);
    EXPECT_LE(file.size(), kCap);

    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(first.Wait(kTimeoutMs).exit_code, 0u);
  }
}

// Whatever stands in the log's way, the program starts, shows its page and
// ends as usual; only standard error tells.
TEST(LogFile, ALogThatCannotBeWrittenNeverStopsTheProgram) {
  enum class Obstacle { kFileWhereTheFolderGoes, kFileLockedByAnother, kFolderWhereTheFileGoes };
  const struct {
    const char* name;
    Obstacle obstacle;
    const char* warning;  // the line on standard error, when there is one
  } cases[] = {
      {"a file where the folder goes", Obstacle::kFileWhereTheFolderGoes, "Warning: the log file stays unwritten: "},
      {"the file locked by another program", Obstacle::kFileLockedByAnother, nullptr},
      {"a folder where the file goes", Obstacle::kFolderWhereTheFileGoes, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder app_data;
    const std::wstring logs = LogsFolder(app_data);
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, (app_data.Path() + L"\\Dorvenmoor\\Tarnwick").c_str(), nullptr),
              ERROR_SUCCESS);
    HANDLE locked = INVALID_HANDLE_VALUE;
    switch (c.obstacle) {
      case Obstacle::kFileWhereTheFolderGoes: WriteFile(logs, "not a folder"); break;
      case Obstacle::kFileLockedByAnother:
        ASSERT_TRUE(::CreateDirectoryW(logs.c_str(), nullptr));
        locked = ::CreateFileW((logs + L"\\tarnwick.log").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(locked, INVALID_HANDLE_VALUE);
        break;
      case Obstacle::kFolderWhereTheFileGoes:
        ASSERT_TRUE(::CreateDirectoryW(logs.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW((logs + L"\\tarnwick.log").c_str(), nullptr));
        break;
    }
    const ChildResult result = RunWithScript(
        TarnwickWithRuntimeExe(), app_data, StartPageScript(R"({"event": "processFailed", "kind": 6, "times": 1})"),
        [](const std::vector<Json>& trace) { return !Lines(trace, "event", "name", "ProcessFailed").empty(); });
    if (locked != INVALID_HANDLE_VALUE) {
      DWORD size = ::GetFileSize(locked, nullptr);
      EXPECT_EQ(size, 0u) << "nothing written through the lock";
      ::CloseHandle(locked);
    }
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
    const std::vector<std::string> messages = Messages(result.stderr_text);
    const std::string failed = "Warning: a browser process failed (kind 6)";
    if (c.warning != nullptr) {
      ASSERT_EQ(messages.size(), 2u) << result.stderr_text;
      EXPECT_EQ(messages[0].rfind(c.warning, 0), 0u) << messages[0];
      EXPECT_EQ(messages[1], failed);
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{failed}) << result.stderr_text;
    }
  }
}

// Wine asks its debugger about an unhandled exception; a dialog would keep
// the crashed process waiting for a click that no test gives.
void NoCrashDialog() {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
            ERROR_SUCCESS);
  const DWORD zero = 0;
  ::RegSetValueExW(key, L"ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
  ::RegCloseKey(key);
}

// A minidump read field by field from the file's layout: the header's stream
// count and directory, each entry's stream type, size and place.
class Minidump {
 public:
  explicit Minidump(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& Bytes() const { return bytes_; }

  std::uint32_t U32(std::size_t at) const {
    if (at + 4 > bytes_.size()) return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes_.data() + at, 4);
    return value;
  }
  std::uint64_t U64(std::size_t at) const {
    if (at + 8 > bytes_.size()) return 0;
    std::uint64_t value = 0;
    std::memcpy(&value, bytes_.data() + at, 8);
    return value;
  }

  struct Stream {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t rva = 0;
  };
  std::vector<Stream> Streams() const {
    std::vector<Stream> streams;
    for (std::uint32_t i = 0; i < U32(8) && i < 1024; ++i) {
      const std::size_t entry = U32(12) + std::size_t{12} * i;
      streams.push_back({U32(entry), U32(entry + 4), U32(entry + 8)});
    }
    return streams;
  }
  // The place of the first stream of `type`; 0 when the dump has none.
  std::uint32_t StreamAt(std::uint32_t type) const {
    for (const Stream& stream : Streams()) {
      if (stream.type == type) return stream.rva;
    }
    return 0;
  }

  // Whether the file is a whole dump: its signature, and a directory and
  // streams that all lie inside it (a dump cut short points past its end).
  bool IsWhole() const {
    if (bytes_.size() < 32 || bytes_.substr(0, 4) != "MDMP" || U32(8) == 0) return false;
    if (std::size_t{U32(12)} + std::size_t{12} * U32(8) > bytes_.size()) return false;
    for (const Stream& stream : Streams()) {
      if (stream.type != 0 /* UnusedStream */ && std::size_t{stream.rva} + stream.size > bytes_.size()) return false;
    }
    return true;
  }

  // The exception code and thread the exception stream records; 0 when the
  // dump has none.
  std::uint32_t ExceptionCode() const {
    const std::uint32_t at = StreamAt(ExceptionStream);
    return at != 0 ? U32(at + 8) : 0;
  }
  std::uint32_t ExceptionThread() const {
    const std::uint32_t at = StreamAt(ExceptionStream);
    return at != 0 ? U32(at) : 0;
  }

  // The header's flags: the kind of dump that was asked for.
  std::uint64_t Flags() const { return U64(24); }

  // The names the module list gives, as written (UTF-16, narrowed).
  std::vector<std::string> ModuleNames() const {
    std::vector<std::string> names;
    const std::uint32_t at = StreamAt(ModuleListStream);
    if (at == 0) return names;
    for (std::uint32_t i = 0; i < U32(at) && i < 4096; ++i) {
      const std::size_t module = at + 4 + sizeof(MINIDUMP_MODULE) * i;
      const std::uint32_t name_at = U32(module + offsetof(MINIDUMP_MODULE, ModuleNameRva));
      const std::uint32_t bytes = U32(name_at);
      if (name_at == 0 || std::size_t{name_at} + 4 + bytes > bytes_.size()) continue;
      std::string name;
      for (std::uint32_t unit = 0; unit + 1 < bytes; unit += 2) {
        const auto low = static_cast<unsigned char>(bytes_[name_at + 4 + unit]);
        name.push_back(bytes_[name_at + 5 + unit] == 0 && low < 0x80 ? static_cast<char>(low) : '?');
      }
      names.push_back(name);
    }
    return names;
  }

  bool Holds(std::string_view text) const { return bytes_.find(text) != std::string::npos; }

 private:
  std::string bytes_;
};

// Only what a report needs: stacks filtered to what unwinding reads, module
// paths without their folders, and no memory beyond the stacks.
void ExpectAFilteredDump(const Minidump& dump) {
  const std::uint64_t flags = dump.Flags();
  EXPECT_EQ(flags & MiniDumpFilterMemory, std::uint64_t{MiniDumpFilterMemory}) << std::hex << flags;
  EXPECT_EQ(flags & MiniDumpFilterModulePaths, std::uint64_t{MiniDumpFilterModulePaths}) << std::hex << flags;
  constexpr std::uint64_t kMoreMemory = MiniDumpWithFullMemory | MiniDumpWithDataSegs |
                                        MiniDumpWithPrivateReadWriteMemory | MiniDumpWithIndirectlyReferencedMemory;
  EXPECT_EQ(flags & kMoreMemory, 0u) << std::hex << flags;
}

// A build of the program that faults once its window was closed: a minidump
// beside the log, the oldest reports beyond three deleted, the process ended
// by the fault; the next start says so, once.
TEST(CrashReport, AFaultLeavesAMinidumpThatTheNextStartMentionsOnce) {
  NoCrashDialog();
  TempFolder app_data;
  const std::wstring logs = LogsFolder(app_data);
  ASSERT_EQ(::SHCreateDirectoryExW(nullptr, logs.c_str(), nullptr), ERROR_SUCCESS);
  const std::vector<std::wstring> earlier = {L"tarnwick-crash-20200101-000000-000-1.dmp",
                                             L"tarnwick-crash-20210101-000000-000-2.dmp",
                                             L"tarnwick-crash-20220101-000000-000-3.dmp"};
  for (const std::wstring& name : earlier) WriteFile(logs + L"\\" + name, "MDMP from an earlier run");
  WriteFile(logs + L"\\notes.dmp", "not ours");

  const ChildResult crashed = RunAndClose(CrashingTarnwickExe(), app_data.Path());
  EXPECT_FALSE(crashed.timed_out);
  EXPECT_EQ(crashed.exit_code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << crashed.stderr_text;

  const std::vector<std::wstring> reports = FilesIn(logs, L"tarnwick-crash-*.dmp");
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], earlier[1]) << "the oldest went";
  EXPECT_EQ(reports[1], earlier[2]);
  const std::wstring written = reports[2];
  EXPECT_TRUE(Exists(logs + L"\\notes.dmp")) << "only reports are pruned";
  const Minidump dump(ReadAll(logs + L"\\" + written));
  ASSERT_GE(dump.Bytes().size(), 32u);
  EXPECT_EQ(dump.Bytes().substr(0, 4), "MDMP");
  EXPECT_EQ(dump.ExceptionCode(), static_cast<std::uint32_t>(EXCEPTION_ACCESS_VIOLATION))
      << "the dump records the fault itself";
  ExpectAFilteredDump(dump);
  const std::string crash_log = ReadAll(logs + L"\\tarnwick.log");

  const ChildResult next = RunAndClose(TarnwickWithRuntimeExe(), app_data.Path());
  EXPECT_EQ(next.exit_code, 0u) << next.stderr_text;
  const std::string told = "a crash report was written at the last run: " + Narrow(written);
  EXPECT_TRUE(IsSingleLogLine(next.stderr_text, told)) << next.stderr_text;
  const std::vector<std::string> file = Messages(ReadAll(logs + L"\\tarnwick.log"));
  EXPECT_EQ(std::count(file.begin(), file.end(), told), 1) << crash_log;

  const ChildResult after = RunAndClose(TarnwickWithRuntimeExe(), app_data.Path());
  EXPECT_EQ(after.exit_code, 0u) << after.stderr_text;
  EXPECT_EQ(after.stderr_text, "") << "said once";
}

// What a run of the crashing build left: how it ended, the thread of its
// window, and the reports in its logs folder.
struct Crash {
  ChildResult ended;
  DWORD window_thread = 0;
  std::vector<std::wstring> reports;
};

// Runs the crashing build with the fault `fault`, closes its window once the
// start page is shown, and closes the C runtime's box that an abort shows a
// GUI program.
Crash RunToFault(const TempFolder& app_data, const wchar_t* fault) {
  TempFolder work;
  const std::wstring trace_path = work.Path() + L"\\trace.jsonl";
  const LocalAppDataFolder local(app_data.Path());
  ChildProcess app;
  EXPECT_TRUE(app.Start(CrashingTarnwickExe(), L"",
                        {{L"TARNWICK_SIM_TRACE", false, trace_path}, {L"TARNWICK_TEST_FAULT", false, fault}}));
  Crash crash;
  HWND window = app.WaitForWindow(L"webview", kTimeoutMs);
  EXPECT_NE(window, nullptr) << "no window appeared";
  crash.window_thread = window != nullptr ? ::GetWindowThreadProcessId(window, nullptr) : 0;
  EXPECT_TRUE(WaitForStartPage(trace_path)) << "the start page did not load";
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ULONGLONG deadline = ::GetTickCount64() + kTimeoutMs;
  while (::WaitForSingleObject(app.Process(), 100) == WAIT_TIMEOUT && ::GetTickCount64() < deadline) {
    if (HWND box = app.WaitForWindow(L"#32770", 0)) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  crash.ended = app.Wait(kTimeoutMs);
  EXPECT_FALSE(crash.ended.timed_out);
  crash.reports = FilesIn(LogsFolder(app_data), L"tarnwick-crash-*.dmp");
  return crash;
}

// The next start logs that `report` was written, once; the one after says nothing.
void ExpectTheNextStartsToMentionOnce(const TempFolder& app_data, const std::wstring& report) {
  const ChildResult next = RunAndClose(TarnwickWithRuntimeExe(), app_data.Path());
  EXPECT_EQ(next.exit_code, 0u) << next.stderr_text;
  const std::string told = "a crash report was written at the last run: " + Narrow(report);
  EXPECT_TRUE(IsSingleLogLine(next.stderr_text, told)) << next.stderr_text;
  const ChildResult after = RunAndClose(TarnwickWithRuntimeExe(), app_data.Path());
  EXPECT_EQ(after.stderr_text, "") << "said once";
}

// Whatever ends the process (a fault, a stack overflowed to its end, a C++
// exception nobody catches, a noexcept function that throws), one report is
// written, naming the thread that crashed, and the next start says so once.
TEST(CrashReport, EveryKindOfCrashLeavesAReportThatTheNextStartMentionsOnce) {
  NoCrashDialog();
  constexpr DWORD kAbortStatus = 3;                     // the C runtime's abort()
  constexpr std::uint32_t kTerminateCode = 0x40000015;  // STATUS_FATAL_APP_EXIT
  const struct {
    const char* name;
    const wchar_t* fault;
    DWORD exit_code;
    std::uint32_t exception_code;
  } cases[] = {
      {"access violation", L"access-violation", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
       static_cast<std::uint32_t>(EXCEPTION_ACCESS_VIOLATION)},
      {"stack overflow", L"stack-overflow", static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW),
       static_cast<std::uint32_t>(EXCEPTION_STACK_OVERFLOW)},
      {"a noexcept function throws", L"noexcept", kAbortStatus, kTerminateCode},
      {"an exception out of main", L"uncaught", kAbortStatus, kTerminateCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder app_data;
    const Crash crash = RunToFault(app_data, c.fault);
    EXPECT_EQ(crash.ended.exit_code, c.exit_code) << std::hex << crash.ended.exit_code << "\n"
                                                  << crash.ended.stderr_text;
    ASSERT_EQ(crash.reports.size(), 1u);
    const Minidump dump(ReadAll(LogsFolder(app_data) + L"\\" + crash.reports[0]));
    ASSERT_GE(dump.Bytes().size(), 32u);
    EXPECT_EQ(dump.Bytes().substr(0, 4), "MDMP");
    EXPECT_EQ(dump.ExceptionCode(), c.exception_code) << std::hex << dump.ExceptionCode();
    EXPECT_EQ(dump.ExceptionThread(), crash.window_thread) << "the crashed thread, not the report's writer";
    ExpectAFilteredDump(dump);
    ExpectTheNextStartsToMentionOnce(app_data, crash.reports[0]);
  }
}

// Two threads crash at the same moment: the one that comes second waits for
// the report the first asked for instead of ending the process under it, so
// one whole report is written (the fault of whichever came first) and the
// next start mentions it once.
TEST(CrashReport, TwoCrashesAtOnceLeaveOneWholeReportMentionedOnce) {
  NoCrashDialog();
  constexpr DWORD kAccessViolation = static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
  constexpr DWORD kStackOverflow = static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW);
  constexpr DWORD kAbortStatus = 3;                     // the C runtime's abort()
  constexpr std::uint32_t kTerminateCode = 0x40000015;  // STATUS_FATAL_APP_EXIT
  const struct {
    const char* name;
    const wchar_t* fault;  // this thread's access violation and another's fault
    std::vector<DWORD> exit_codes;
    std::vector<std::uint32_t> exception_codes;
  } cases[] = {
      {"two access violations", L"at-once:access-violation", {kAccessViolation}, {kAccessViolation}},
      {"an access violation and std::terminate",
       L"at-once:noexcept",
       {kAccessViolation, kAbortStatus},
       {kAccessViolation, kTerminateCode}},
      {"an access violation and a stack overflow",
       L"at-once:stack-overflow",
       {kAccessViolation, kStackOverflow},
       {kAccessViolation, kStackOverflow}},
  };
  const auto one_of = [](const auto& values, auto value) {
    return std::find(values.begin(), values.end(), value) != values.end();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder app_data;
    const Crash crash = RunToFault(app_data, c.fault);
    EXPECT_TRUE(one_of(c.exit_codes, crash.ended.exit_code)) << std::hex << crash.ended.exit_code << "\n"
                                                             << crash.ended.stderr_text;
    ASSERT_EQ(crash.reports.size(), 1u);
    const Minidump dump(ReadAll(LogsFolder(app_data) + L"\\" + crash.reports[0]));
    EXPECT_TRUE(dump.IsWhole()) << dump.Bytes().size() << " bytes";
    EXPECT_TRUE(one_of(c.exception_codes, dump.ExceptionCode())) << std::hex << dump.ExceptionCode();
    ExpectTheNextStartsToMentionOnce(app_data, crash.reports[0]);
  }
}

// Wine's own ntdll exports its version; Windows' does not.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What a report holds, read from the dump rather than from the flags it
// asked for. The crashing build leaves two known texts for it: one on the
// stack of a thread that only waits, one in the heap (test_faults.cpp).
// Windows' dbghelp keeps of a stack only the values that unwinding needs and
// of a module only its file name. Wine's writes every stack whole and every
// module with its full path, whatever the flags say: there these cases say
// that they cannot show the filtering, and the heap case holds everywhere.
class CrashReportContents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    NoCrashDialog();
    TempFolder app_data;
    const Crash crash = RunToFault(app_data, L"access-violation");
    EXPECT_EQ(crash.ended.exit_code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << crash.ended.stderr_text;
    if (crash.reports.size() == 1) dump_ = new Minidump(ReadAll(LogsFolder(app_data) + L"\\" + crash.reports[0]));
  }
  static void TearDownTestSuite() {
    delete dump_;
    dump_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(dump_, nullptr) << "the crash left no single report";
    ASSERT_TRUE(dump_->IsWhole());
  }
  static const Minidump* dump_;
};
const Minidump* CrashReportContents::dump_ = nullptr;

TEST_F(CrashReportContents, HoldsNoHeap) {
  EXPECT_FALSE(dump_->Holds("TARNWICK-IN-THE-HEAP"));
}

TEST_F(CrashReportContents, StacksKeepOnlyWhatUnwindingNeeds) {
  const bool held = dump_->Holds("TARNWICK-ON-THE-BYSTANDER-STACK");
  if (held && UnderWine()) {
    GTEST_SKIP() << "Wine's dbghelp writes every thread's stack unfiltered (a waiting thread's text is in the "
                    "dump): the filtering cannot be shown under Wine";
  }
  EXPECT_FALSE(held) << "a waiting thread's text on its stack is in the dump";
}

TEST_F(CrashReportContents, ModulesKeepNoFolders) {
  const std::vector<std::string> names = dump_->ModuleNames();
  ASSERT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return name.size() >= 12 && name.substr(name.size() - 12) == "Tarnwick.exe";
  })) << "the module list names the program";
  std::vector<std::string> with_folders;
  for (const std::string& name : names) {
    if (name.find_first_of("\\/") != std::string::npos) with_folders.push_back(name);
  }
  if (!with_folders.empty() && UnderWine()) {
    GTEST_SKIP() << "Wine's dbghelp writes module paths in full (" << with_folders.front()
                 << "): the filtering cannot be shown under Wine";
  }
  EXPECT_EQ(with_folders, std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::testing
