// Stands in for the user's default browser: registered as the handler of
// "https" links, it appends what it was started with (the whole command line,
// its arguments as the system splits them, its working folder) as one JSON
// line to the file that TARNWICK_LINK_RECORD names, and exits.

#include <windows.h>
#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t record[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"TARNWICK_LINK_RECORD", record, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 2;

  nlohmann::json line;
  const wchar_t* command_line = ::GetCommandLineW();
  line["commandLine"] = Utf8(command_line);
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(command_line, &count);
  line["args"] = nlohmann::json::array();
  for (int i = 1; arguments != nullptr && i < count; ++i) line["args"].push_back(Utf8(arguments[i]));
  if (arguments != nullptr) ::LocalFree(arguments);
  wchar_t folder[MAX_PATH];
  const DWORD folder_length = ::GetCurrentDirectoryW(MAX_PATH, folder);
  line["workingFolder"] = folder_length > 0 && folder_length < MAX_PATH ? Utf8(folder) : "";

  // One write per line on a file opened for appending: lines of recorders
  // running at once do not mix.
  const std::string text = line.dump() + "\n";
  HANDLE file = ::CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == text.size() ? 0 : 4;
}
