#include "shell/single_instance.h"

#include <cstdint>
#include <vector>

#include "shell/instance_name.h"
#include "webview2/base/win32.h"
#include "webview2/webview.h"

namespace tarnwick {
namespace {

// What the first instance publishes. A later start reads it as untrusted:
// any process of the session could have made the object first.
struct Published {
  volatile LONG64 process_id;
  volatile LONG64 window;
};

std::wstring wide(const std::string& text) {
  const auto converted = webview2::w32::StringToUtf16(text);
  if (!converted) return L"";
  return std::wstring(webview2::w32::Wide(*converted));
}

// The folder's own name once links, short names and spelling are resolved;
// the path as given when the system cannot tell.
std::string finalPathOf(const std::string& path) {
  const std::wstring given = wide(path);
  if (given.empty()) return path;
  HANDLE folder = ::CreateFileW(given.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return path;
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = ::GetFinalPathNameByHandleW(folder, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(folder, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  ::CloseHandle(folder);
  if (length == 0 || length >= buffer.size()) return path;
  return webview2::w32::Utf16PtrToString(buffer.data());
}

std::wstring imagePathOf(HANDLE process) {
  std::vector<wchar_t> buffer(32768);
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &length)) return L"";
  return std::wstring(buffer.data(), length);
}

// Whether `window` is a top-level window of this program (the same image)
// in process `process_id`.
bool isOurProgramsWindow(HWND window, DWORD process_id) {
  if (window == nullptr || !::IsWindow(window)) return false;
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != process_id || owner == ::GetCurrentProcessId()) return false;
  if (!webview2::IsHostWindow(window)) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner);
  if (process == nullptr) return false;
  const std::wstring theirs = imagePathOf(process);
  ::CloseHandle(process);
  const std::wstring ours = imagePathOf(::GetCurrentProcess());
  return !ours.empty() && ::CompareStringOrdinal(theirs.c_str(), static_cast<int>(theirs.size()), ours.c_str(),
                                                 static_cast<int>(ours.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

InstanceClaim::~InstanceClaim() {
  if (view_ != nullptr) ::UnmapViewOfFile(view_);
  if (mapping_ != nullptr) ::CloseHandle(mapping_);
}

webview2::Result<InstanceClaim::Outcome> InstanceClaim::Claim(const std::string& profile_path) noexcept {
  const std::wstring name = wide(instanceObjectName(finalPathOf(profile_path)));
  mapping_ = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Published), name.c_str());
  const DWORD code = ::GetLastError();
  if (mapping_ == nullptr) {
    // Access denied: an object of that name that is not ours to open. Starting
    // anyway could put a second browser on the profile, so this start fails.
    return {Outcome::Failed, webview2::Error::Win32("claim the profile folder: " + webview2::w32::ErrorText(code), code)};
  }
  const bool first = code != ERROR_ALREADY_EXISTS;
  view_ = ::MapViewOfFile(mapping_, first ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, sizeof(Published));
  if (view_ == nullptr) {
    const DWORD map_code = ::GetLastError();
    return {Outcome::Failed,
            webview2::Error::Win32("map the profile folder's claim: " + webview2::w32::ErrorText(map_code), map_code)};
  }
  if (first) ::InterlockedExchange64(&static_cast<Published*>(view_)->process_id, ::GetCurrentProcessId());
  return {first ? Outcome::First : Outcome::AnotherRuns, {}};
}

void InstanceClaim::PublishWindow(HWND window) noexcept {
  if (view_ == nullptr) return;
  ::InterlockedExchange64(&static_cast<Published*>(view_)->window,
                          static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(window)));
}

bool InstanceClaim::BringFirstWindowForward(DWORD timeout_ms) noexcept {
  if (view_ == nullptr) return false;
  auto* published = static_cast<Published*>(view_);
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  for (;;) {
    // Read-only view: a compare-exchange would write, so plain volatile reads.
    const auto process_id = static_cast<DWORD>(published->process_id);
    const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(published->window));
    if (isOurProgramsWindow(window, process_id)) {
      // Asynchronous: a first instance that hangs must not hang this one.
      if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
      // This process was just started by the user, so it may give the
      // foreground away; the first instance could not take it by itself.
      ::SetForegroundWindow(window);
      return true;
    }
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(50);
  }
}

}  // namespace tarnwick
