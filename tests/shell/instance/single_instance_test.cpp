// Tarnwick.exe beside itself, under one wineserver: a second start hands over
// to the running window. The links a start is given:
// links/app_link_process_test.cpp; the window kept between runs:
// window/remembered_window_test.cpp.

#include <windows.h>

#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/instance/instance_name.h"
#include "tests/support/app_trace.h"
#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

constexpr DWORD kTimeoutMs = kAppTimeoutMs;

std::wstring TarnwickWithRuntimeExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_WITH_RUNTIME_EXE_RELATIVE_PATH;
}

TEST(SingleInstance, ASecondStartBringsTheFirstWindowForwardAndEnds) {
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1920) << "the cases assume the 1920x1080 test screen";
  TempFolder temp;
  LocalAppDataFolder local(temp.Path());
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const std::vector<EnvironmentChange> environment = {{L"TARNWICK_SIM_TRACE", false, trace_path}};
  ChildProcess first;
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", environment));
  HWND window = first.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitForStartPage(trace_path));

  // Minimised, and another program's window in front.
  ::ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(PollFor([&] { return ::IsIconic(window) != FALSE; }));
  HWND other = ::CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ::SetForegroundWindow(other);
  ASSERT_TRUE(PollFor([&] { return ::GetForegroundWindow() == other; }));

  for (const wchar_t* spelling : {L"", L"\\"}) {  // the same folder, spelt with a trailing backslash
    SCOPED_TRACE(Narrow(spelling));
    local.Set(temp.Path() + spelling);
    ChildProcess second;
    ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), L"", environment));
    const ChildResult ended = second.Wait(kTimeoutMs);
    EXPECT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_code, 0u) << ended.stderr_text;
    EXPECT_EQ(ended.stderr_text, "");
    EXPECT_TRUE(PollFor([&] { return !::IsIconic(window) && ::GetForegroundWindow() == window; }))
        << "minimised: " << ::IsIconic(window) << ", in front: " << (::GetForegroundWindow() == window);
    EXPECT_TRUE(::IsWindowVisible(window));
    // In front again for the next spelling, this time not minimised.
    ::SetForegroundWindow(other);
    PollFor([&] { return ::GetForegroundWindow() == other; });
  }
  ::DestroyWindow(other);

  // One browser all along: the runtime was entered once, by the first start.
  const auto trace = ReadTrace(trace_path);
  EXPECT_EQ(Lines(trace, "entry").size(), 1u);
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ChildResult result = first.Wait(kTimeoutMs);
  EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
}

// The first start publishes its window as soon as it exists, before the
// browser is ready: a second start during the first one's start-up finds it.
TEST(SingleInstance, ASecondStartDuringTheFirstOnesStartUpHandsOver) {
  TempFolder temp;
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const std::wstring script_path = temp.Path() + L"\\script.json";
  WriteFile(script_path, R"({"environment": {"delay": 3000}})");
  const LocalAppDataFolder local(temp.Path());
  const std::vector<EnvironmentChange> environment = {{L"TARNWICK_SIM_TRACE", false, trace_path},
                                                      {L"TARNWICK_SIM_SCRIPT", false, script_path}};
  ChildProcess first;
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", environment));
  HWND window = first.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), L"", environment));
  const ChildResult ended = second.Wait(kTimeoutMs);
  EXPECT_EQ(ended.exit_code, 0u) << ended.stderr_text;
  EXPECT_EQ(ended.stderr_text, "");
  const bool loaded = WaitForStartPage(trace_path);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Lines(ReadTrace(trace_path), "entry").size(), 1u) << "one browser";
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(first.Wait(kTimeoutMs).exit_code, 0u);
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Where Tarnwick claims its profile folders: the private namespace bounded by
// the user's SID, or the session's namespace where the system has no private
// namespaces (Wine). `opened` keeps the private namespace open.
std::wstring ClaimNamespace(HANDLE* opened) {
  *opened = nullptr;
  HANDLE boundary = ::CreateBoundaryDescriptorW(L"Tarnwick", 0);
  if (boundary == nullptr) return L"Local\\";
  HANDLE token = nullptr;
  BYTE user[256] = {};
  DWORD size = 0;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    ::CloseHandle(token);
  }
  ::AddSIDToBoundaryDescriptor(&boundary, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  *opened = ::CreatePrivateNamespaceW(nullptr, boundary, L"Tarnwick");
  if (*opened == nullptr) *opened = ::OpenPrivateNamespaceW(boundary, L"Tarnwick");
  ::DeleteBoundaryDescriptor(boundary);
  return L"Tarnwick\\";
}

// The full name of the claim on the existing folder `profile`, as Tarnwick
// makes it (empty when the folder's final path cannot be read); `opened`
// keeps the private namespace open.
std::wstring ClaimName(const std::wstring& profile, HANDLE* opened) {
  *opened = nullptr;
  HANDLE folder = ::CreateFileW(profile.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return L"";
  wchar_t final_path[1024] = {};
  const DWORD length = ::GetFinalPathNameByHandleW(folder, final_path, 1024, 0);
  ::CloseHandle(folder);
  if (length == 0 || length >= 1024) return L"";
  const std::string object = instanceObjectName(Narrow(final_path));
  return ClaimNamespace(opened) + std::wstring(object.begin(), object.end());
}

// Any program of the user's could make the claim first and name a window of
// its own: Tarnwick hands nothing to a holder that does not run Tarnwick.exe
// itself, says so and starts as if there were no claim.
TEST(SingleInstance, AClaimByAnotherProgramIsNotTrusted) {
  TempFolder temp;
  const std::wstring profile = temp.Path() + L"\\Dorvenmoor\\Tarnwick\\WebView2";
  for (const wchar_t* folder : {L"\\Dorvenmoor", L"\\Dorvenmoor\\Tarnwick", L"\\Dorvenmoor\\Tarnwick\\WebView2"}) {
    ASSERT_TRUE(::CreateDirectoryW((temp.Path() + folder).c_str(), nullptr));
  }
  HANDLE claim_namespace = nullptr;
  const std::wstring name = ClaimName(profile, &claim_namespace);
  ASSERT_FALSE(name.empty());

  // This test program's own "webview" window, minimised, named in a claim made first.
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PlainWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"webview";
  ::RegisterClassW(&wc);
  HWND decoy = ::CreateWindowExW(0, L"webview", L"Tarnwick", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                                 nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(decoy, nullptr);
  ::ShowWindow(decoy, SW_MINIMIZE);
  HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 24, name.c_str());
  ASSERT_NE(mapping, nullptr);
  ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* published = static_cast<LONG64*>(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 24));
  ASSERT_NE(published, nullptr);
  published[0] = ::GetCurrentProcessId();
  published[1] = static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(decoy));
  published[2] = static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(decoy));

  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const LocalAppDataFolder local(temp.Path());
  ChildProcess second;
  ASSERT_TRUE(second.Start(TarnwickWithRuntimeExe(), L"\"tarnwick://open/projects/42\"",
                           {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = second.WaitForWindow(L"webview", kTimeoutMs);
  EXPECT_NE(window, nullptr) << "a window of its own";
  EXPECT_TRUE(WaitForStartPage(trace_path));
  EXPECT_TRUE(::IsIconic(decoy)) << "the decoy was left alone";
  if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const ChildResult ended = second.Wait(kTimeoutMs);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_code, 0u);
  EXPECT_TRUE(IsSingleLogLine(ended.stderr_text,
                              "A program that is not Tarnwick holds this profile folder's claim: starting without it"))
      << ended.stderr_text;
  ::UnmapViewOfFile(published);
  ::CloseHandle(mapping);
  if (claim_namespace != nullptr) ::ClosePrivateNamespace(claim_namespace, 0);
  ::DestroyWindow(decoy);
}

// The claim Tarnwick makes grants its user alone, all access, and takes
// nothing from the namespace it is in: any other account's process is
// refused it.
TEST(SingleInstance, TheClaimGrantsItsUserAloneAndInheritsNothing) {
  TempFolder temp;
  const std::wstring trace_path = temp.Path() + L"\\trace.jsonl";
  const LocalAppDataFolder local(temp.Path());
  ChildProcess first;
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", {{L"TARNWICK_SIM_TRACE", false, trace_path}}));
  HWND window = first.WaitForWindow(L"webview", kTimeoutMs);
  ASSERT_NE(window, nullptr);

  const std::wstring profile = temp.Path() + L"\\Dorvenmoor\\Tarnwick\\WebView2";
  HANDLE claim_namespace = nullptr;
  const std::wstring name = ClaimName(profile, &claim_namespace);
  ASSERT_FALSE(name.empty());
  HANDLE mapping = ::OpenFileMappingW(READ_CONTROL, FALSE, name.c_str());
  ASSERT_NE(mapping, nullptr) << ::GetLastError();

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetSecurityInfo(mapping, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited";
  ASSERT_NE(dacl, nullptr) << "an access list, not none (which grants everyone)";
  ASSERT_EQ(dacl->AceCount, 1u);
  void* ace = nullptr;
  ASSERT_TRUE(::GetAce(dacl, 0, &ace));
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(allowed->Mask == GENERIC_ALL || (allowed->Mask & SECTION_ALL_ACCESS) == SECTION_ALL_ACCESS)
      << std::hex << allowed->Mask;
  HANDLE token = nullptr;
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  DWORD size = 0;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, sizeof user, &size));
  ::CloseHandle(token);
  EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(user)->User.Sid))
      << "granted to this user";
  ::LocalFree(descriptor);
  ::CloseHandle(mapping);
  if (claim_namespace != nullptr) ::ClosePrivateNamespace(claim_namespace, 0);

  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(first.Wait(kTimeoutMs).exit_code, 0u);
}

TEST(SingleInstance, AnotherProfileFolderIsAnotherInstance) {
  TempFolder one, two;
  ChildProcess first;
  const std::wstring trace_one = one.Path() + L"\\trace.jsonl";
  const LocalAppDataFolder local(one.Path());
  ASSERT_TRUE(first.Start(TarnwickWithRuntimeExe(), L"", {{L"TARNWICK_SIM_TRACE", false, trace_one}}));
  ASSERT_NE(first.WaitForWindow(L"webview", kTimeoutMs), nullptr);
  ASSERT_TRUE(WaitForStartPage(trace_one));
  HWND second_window = nullptr;
  const ChildResult second = RunAndClose(TarnwickWithRuntimeExe(), two.Path(), &second_window);
  EXPECT_NE(second_window, nullptr) << "a user of another profile folder gets a window of their own";
  EXPECT_EQ(second.exit_code, 0u) << second.stderr_text;
  HWND first_window = first.WaitForWindow(L"webview", kTimeoutMs);
  ::PostMessageW(first_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(first.Wait(kTimeoutMs).exit_code, 0u);
}

}  // namespace
}  // namespace tarnwick::testing
