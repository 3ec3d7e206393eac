#include "shell/instance/single_instance.h"

#include <cstdint>
#include <vector>

#include "shell/instance/instance_name.h"
#include "shell/links/link_handover.h"
#include "webview2/base/scope_exit.h"
#include "webview2/base/handle.h"
#include "webview2/base/win32.h"
#include "webview2/webview.h"

namespace tarnwick {
namespace {

using webview2::w32::UniqueHandle;

// What the first instance publishes. A later start reads it as untrusted:
// any process of the user's could have made the object first.
struct Published {
  volatile LONG64 process_id;
  volatile LONG64 window;
  volatile LONG64 receiver;
};

constexpr wchar_t kNamespace[] = L"Tarnwick";
// How long a holder may stay without a process to watch (it is writing its
// id, or it ended and its last handle is going) before it is not trusted.
constexpr ULONGLONG kUnknownHolderMs = 2000;
constexpr DWORD kPollMs = 50;

webview2::Error lastError(const std::string& what) {
  const DWORD code = ::GetLastError();
  return webview2::Error::Win32(what + ": " + webview2::w32::ErrorText(code), code);
}

// The folder's own name once links, short names and spelling are resolved;
// the path as given when the system cannot tell.
std::string finalPathOf(const std::string& path) {
  const auto given = webview2::w32::StringToUtf16(path);
  if (!given || given->empty()) return path;
  const UniqueHandle folder(::CreateFileW(webview2::w32::Wide(*given), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return path;
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = ::GetFinalPathNameByHandleW(folder.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(folder.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  if (length == 0 || length >= buffer.size()) return path;
  return webview2::w32::Utf16PtrToString(buffer.data());
}

std::wstring imagePathOf(HANDLE process) {
  std::vector<wchar_t> buffer(32768);
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &length)) return L"";
  return std::wstring(buffer.data(), length);
}

// Whether `process` runs this same program (the same image file).
bool runsThisProgram(HANDLE process) {
  const std::wstring theirs = imagePathOf(process);
  const std::wstring ours = imagePathOf(::GetCurrentProcess());
  return !ours.empty() && ::CompareStringOrdinal(theirs.c_str(), static_cast<int>(theirs.size()), ours.c_str(),
                                                 static_cast<int>(ours.size()), TRUE) == CSTR_EQUAL;
}

// `value` as a window of process `process_id` that `is_kind` accepts, or null.
template <typename IsKind>
HWND windowOf(LONG64 value, DWORD process_id, IsKind is_kind) {
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  if (window == nullptr || !::IsWindow(window)) return nullptr;
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != process_id) return nullptr;
  return is_kind(window) ? window : nullptr;
}

bool isLinkReceiver(HWND window) {
  wchar_t name[32] = {};
  return ::GetClassNameW(window, name, 32) != 0 && std::wstring(name) == kLinkReceiverClass;
}

// The user's SID as the token holds it, read in one call: a TOKEN_USER and
// the largest SID there is.
struct UserSid {
  alignas(TOKEN_USER) BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  PSID Sid() const { return reinterpret_cast<const TOKEN_USER*>(bytes)->User.Sid; }
};

bool readUserSid(UserSid& user) {
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  const UniqueHandle token(opened);
  DWORD size = 0;
  return ::GetTokenInformation(token.get(), TokenUser, user.bytes, sizeof user.bytes, &size) != 0;
}

// The claim's access list: the user, nobody else, and nothing inherited
// ("D:P(A;;GA;;;<user>)"), built straight from the SID rather than written
// out as text and parsed back.
class UserOnlyAccess {
 public:
  UserOnlyAccess() = default;
  UserOnlyAccess(const UserOnlyAccess&) = delete;  // the descriptor points into itself
  UserOnlyAccess& operator=(const UserOnlyAccess&) = delete;

  bool Build(PSID user) {
    ACL* acl = reinterpret_cast<ACL*>(acl_);
    return ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           ::InitializeAcl(acl, sizeof acl_, ACL_REVISION) &&
           ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) &&
           ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
           ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  SECURITY_ATTRIBUTES* Attributes() {
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    return &attributes_;
  }

 private:
  SECURITY_DESCRIPTOR descriptor_{};
  alignas(DWORD) BYTE acl_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE] = {};
  SECURITY_ATTRIBUTES attributes_{};
};

// The private namespace bounded by the user's SID, where only this user's
// processes can create names. Null and no error where the system has no
// private namespaces (Wine's boundary descriptors are a stub that returns
// null and sets no error): there the session's own namespace serves.
webview2::Result<HANDLE> openUserNamespace(PSID user, SECURITY_ATTRIBUTES* attributes) {
  ::SetLastError(ERROR_SUCCESS);
  HANDLE boundary = ::CreateBoundaryDescriptorW(kNamespace, 0);
  if (boundary == nullptr) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SUCCESS || code == ERROR_CALL_NOT_IMPLEMENTED) return {nullptr, {}};
    return {nullptr, webview2::Error::Win32("make the claim's boundary: " + webview2::w32::ErrorText(code), code)};
  }
  ScopeExit remove([&boundary]() noexcept { ::DeleteBoundaryDescriptor(boundary); });
  if (!::AddSIDToBoundaryDescriptor(&boundary, user)) return {nullptr, lastError("bound the claim to the user")};
  // A namespace whose last handle closes between the failed create and the
  // open is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (HANDLE made = ::CreatePrivateNamespaceW(attributes, boundary, kNamespace)) return {made, {}};
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {nullptr, lastError("make the claim's namespace")};
    if (HANDLE opened = ::OpenPrivateNamespaceW(boundary, kNamespace)) return {opened, {}};
  }
  return {nullptr, lastError("open the claim's namespace")};
}

}  // namespace

InstanceClaim::~InstanceClaim() {
  if (view_ != nullptr) ::UnmapViewOfFile(view_);
  if (namespace_ != nullptr) ::ClosePrivateNamespace(namespace_, 0);
}

webview2::Result<InstanceClaim::Outcome> InstanceClaim::Claim(const std::string& profile_path,
                                                              const HandOver& hand_over, DWORD timeout_ms) noexcept
    try {
  UserSid user;
  if (!readUserSid(user)) return {Outcome::Failed, lastError("read the user's identity")};
  const PSID sid = user.Sid();
  UserOnlyAccess access;
  if (!access.Build(sid)) return {Outcome::Failed, lastError("describe the claim's access")};
  SECURITY_ATTRIBUTES* attributes = access.Attributes();

  auto [user_namespace, namespace_error] = openUserNamespace(sid, attributes);
  if (namespace_error) return {Outcome::Failed, namespace_error};
  namespace_ = user_namespace;
  // The object's own name is ASCII (a hash in hexadecimal): it always converts.
  std::wstring name = namespace_ != nullptr ? std::wstring(kNamespace) + L"\\" : std::wstring(L"Local\\");
  name +=
      webview2::w32::Wide(webview2::w32::StringToUtf16(instanceObjectName(finalPathOf(profile_path))).value_or(u""));

  UniqueHandle watched;
  DWORD watched_id = 0;
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  ULONGLONG unknown_since = 0;
  for (;;) {
    UniqueHandle mapping(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, attributes, PAGE_READWRITE, 0, sizeof(Published), name.c_str()));
    const DWORD code = ::GetLastError();
    // Not ours to open: our own Tarnwick would have let this user in.
    if (!mapping && code == ERROR_ACCESS_DENIED) return {Outcome::NotTrusted, {}};
    if (!mapping) {
      return {Outcome::Failed,
              webview2::Error::Win32("claim the profile folder: " + webview2::w32::ErrorText(code), code)};
    }
    if (code != ERROR_ALREADY_EXISTS) {
      void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(Published));
      if (view == nullptr) return {Outcome::Failed, lastError("map the profile folder's claim")};
      mapping_ = std::move(mapping);
      view_ = view;
      ::InterlockedExchange64(&static_cast<Published*>(view_)->process_id, ::GetCurrentProcessId());
      return {Outcome::First, {}};
    }

    // Another holds the name: read what it published and let go at once, so
    // the name ends with its holder.
    Published seen{};
    const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(Published));
    if (view == nullptr) return {Outcome::Failed, lastError("read the profile folder's claim")};
    const auto* published = static_cast<const Published*>(view);
    seen.process_id = published->process_id;
    seen.window = published->window;
    seen.receiver = published->receiver;
    ::UnmapViewOfFile(view);
    mapping.reset();

    const auto process_id = static_cast<DWORD>(seen.process_id);
    if (process_id == ::GetCurrentProcessId()) return {Outcome::NotTrusted, {}};
    if (process_id != watched_id) {
      watched.reset(process_id == 0
                        ? nullptr
                        : ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
      watched_id = watched ? process_id : 0;
      if (watched && !runsThisProgram(watched.get())) return {Outcome::NotTrusted, {}};
    }
    const ULONGLONG now = ::GetTickCount64();
    if (watched) {
      unknown_since = 0;
      const FirstInstance first{process_id, windowOf(seen.window, process_id, &webview2::IsHostWindow),
                                windowOf(seen.receiver, process_id, &isLinkReceiver)};
      if (hand_over(first)) return {Outcome::HandedOver, {}};
      if (::WaitForSingleObject(watched.get(), kPollMs) == WAIT_OBJECT_0) {
        // It has ended: the name goes with its last handle, and the next round claims it.
        watched.reset();
        watched_id = 0;
        continue;
      }
    } else {
      if (unknown_since == 0) unknown_since = now;
      if (now - unknown_since >= kUnknownHolderMs) return {Outcome::NotTrusted, {}};
      ::Sleep(kPollMs);
    }
    if (::GetTickCount64() >= deadline) return {Outcome::NoWindow, {}};
  }
} catch (...) {
  return {Outcome::Failed, webview2::Error("claim the profile folder: out of memory")};
}

void InstanceClaim::PublishWindow(HWND window) noexcept {
  if (view_ == nullptr) return;
  ::InterlockedExchange64(&static_cast<Published*>(view_)->window,
                          static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(window)));
}

void InstanceClaim::PublishReceiver(HWND receiver) noexcept {
  if (view_ == nullptr) return;
  ::InterlockedExchange64(&static_cast<Published*>(view_)->receiver,
                          static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(receiver)));
}

void bringForward(HWND window) noexcept {
  // Asynchronous: a first instance that hangs must not hang this one.
  if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
  // This process was just started by the user, so it may give the
  // foreground away; the first instance could not take it by itself.
  ::SetForegroundWindow(window);
}

}  // namespace tarnwick
