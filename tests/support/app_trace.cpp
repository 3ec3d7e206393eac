/*
 * Polls a JSON-lines trace while another process is still writing it. Each poll reads the file
 * again from its start, so nothing is remembered between polls, and a line cut short in one read
 * can be whole in the next. RunAndClose builds on this: it starts the program with its trace in a
 * temporary folder, waits for the window and then the start page, posts the close command and
 * collects the exit.
 */
#include "tests/support/app_trace.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/local_app_data.h"

namespace tarnwick::testing {

bool PollFor(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!done()) {
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(50);
  }
  return true;
}

std::vector<Json> ReadTrace(const std::wstring& path) {
  std::vector<Json> lines;
  std::ifstream in(path.c_str(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    Json parsed = Json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
  }
  return lines;
}

std::vector<Json> Lines(const std::vector<Json>& trace, const std::string& type, const std::string& key,
                        const Json& value) {
  std::vector<Json> found;
  for (const Json& line : trace) {
    if (line.value("type", "") != type) continue;
    // The key is looked for first because indexing a const Json with an absent key is undefined.
    if (!key.empty() && (!line.contains(key) || line[key] != value)) continue;
    found.push_back(line);
  }
  return found;
}

std::vector<Json> WaitForTrace(const std::wstring& path, const std::function<bool(const std::vector<Json>&)>& done) {
  std::vector<Json> trace;
  const DWORD deadline = ::GetTickCount() + kAppTimeoutMs / 2;
  for (;;) {
    trace = ReadTrace(path);
    // The signed difference stays right when the tick count wraps: with a deadline of 16 and a
    // count 16 short of the wrap it is -32, so polling goes on.
    if (done(trace) || static_cast<LONG>(::GetTickCount() - deadline) >= 0) break;
    ::Sleep(50);
  }
  return trace;
}

bool WaitForStartPage(const std::wstring& trace_path) {
  const auto trace = WaitForTrace(
      trace_path, [](const std::vector<Json>& t) { return !Lines(t, "outcome", "event", "DocumentCreated").empty(); });
  return !Lines(trace, "outcome", "event", "DocumentCreated").empty();
}

void WriteFile(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out << text;
}

ChildResult RunAndClose(const std::wstring& program, const std::wstring& local_app_data, HWND* window_seen) {
  TempFolder trace_folder;
  const std::wstring trace_path = trace_folder.Path() + L"\\trace.jsonl";
  const LocalAppDataFolder local(local_app_data);
  // Declared after the folder, so it is destroyed first: a child still running is terminated
  // before its trace folder is removed.
  ChildProcess app;
  EXPECT_TRUE(app.Start(program, L"", {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = app.WaitForWindow(L"webview", kAppTimeoutMs);
  if (window_seen != nullptr) *window_seen = window;
  EXPECT_NE(window, nullptr) << "no window appeared";
  EXPECT_TRUE(WaitForStartPage(trace_path)) << "the start page did not load";
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return app.Wait(kAppTimeoutMs);
}

}  // namespace tarnwick::testing
