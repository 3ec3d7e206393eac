// The shipped program hears Windows' word that the network is back. Wine's
// Network List Manager never raises its connectivity events, so for this
// test the machine's registration of the manager names the test's own
// in-process server (network_list_server.cpp) instead: the program, started
// without the app's server, shows its page, and when the test says the
// internet is back, it tries the page at once, well before its first wait
// (2 s, a fifth either way) is over; without the word it waits.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/build_settings.h"
#include "tests/e2e/app_layout.h"
#include "tests/support/app_trace.h"

namespace tarnwick::testing {
namespace {

constexpr wchar_t kManagerServer[] =
    L"Software\\Classes\\CLSID\\{DCB00C01-570F-4A9B-8D69-199FDBA5723B}\\InprocServer32";

// The manager's server on the machine replaced for as long as this lives,
// then put back as it was.
class ManagerServerReplaced {
 public:
  explicit ManagerServerReplaced(const std::wstring& dll) {
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kManagerServer, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    std::wstring before(MAX_PATH, L'\0');
    DWORD bytes = static_cast<DWORD>(before.size() * sizeof(wchar_t));
    DWORD type = 0;
    if (::RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(before.data()), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      before.resize(bytes / sizeof(wchar_t));
      while (!before.empty() && before.back() == L'\0') before.pop_back();
      before_ = before;
    }
    replaced_ = Set(dll);
  }
  ~ManagerServerReplaced() {
    if (key_ == nullptr) return;
    if (before_) {
      Set(*before_);
    } else {
      ::RegDeleteValueW(key_, nullptr);
    }
    ::RegCloseKey(key_);
  }
  bool Replaced() const { return replaced_; }

 private:
  bool Set(const std::wstring& value) {
    return ::RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

  HKEY key_ = nullptr;
  std::optional<std::wstring> before_;
  bool replaced_ = false;
};

std::size_t Navigations(const std::vector<Json>& trace) {
  return Lines(trace, "call", "method", "Navigate").size();
}

TEST(NetworkBack, TheProgramTriesAtOnceWhenWindowsSaysTheInternetIsBack) {
  const ManagerServerReplaced server(BuildFile(TARNWICK_E2E_NETWORK_LIST_SERVER));
  ASSERT_TRUE(server.Replaced()) << "the manager's registration could not be changed";
  const struct {
    const char* name;
    bool word;                // the test says the internet is back
    std::size_t navigations;  // within a second of the program's page: the start's, and a try
  } cases[] = {
      {"no word from Windows", false, 1},
      {"the internet back", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring event_name = L"TarnwickTestNetworkBack-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE word = ::CreateEventW(nullptr, FALSE, FALSE, event_name.c_str());
    ASSERT_NE(word, nullptr);
    AppRun run(kInstalled);
    run.WriteScript(Json({{"failures", {{tarnwick::settings::kStartUrl, {{"status", 13}, {"times", 1}}}}}}).dump());
    ASSERT_TRUE(run.Start({{L"TARNWICK_FAKE_NETWORK_BACK", false, event_name}}));
    HWND window = run.Process().WaitForWindow(L"webview", kAppTimeoutMs);
    ASSERT_NE(window, nullptr);
    const auto offline = [](const std::vector<Json>& trace) {
      return !Lines(trace, "call", "method", "NavigateToString").empty();
    };
    ASSERT_TRUE(offline(WaitForTrace(run.TracePath(), offline))) << "the program's page never showed";
    const ULONGLONG shown = ::GetTickCount64();
    ASSERT_EQ(Navigations(ReadTrace(run.TracePath())), 1u) << "a try before the word";
    if (c.word) ::SetEvent(word);
    // The first wait is at least 1.6 s: a try within a second is the word's.
    PollFor([&] { return Navigations(ReadTrace(run.TracePath())) >= 2; }, 1000);
    const std::size_t navigations = Navigations(ReadTrace(run.TracePath()));
    const ULONGLONG waited = ::GetTickCount64() - shown;
    EXPECT_EQ(navigations, c.navigations) << "after " << waited << " ms";
    // Either way the page comes back, by the word or by the timer.
    const auto back = [](const std::vector<Json>& trace) {
      return !Lines(trace, "outcome", "event", "NavigationCompleted").empty() &&
             Lines(trace, "outcome", "event", "NavigationCompleted").back().value("shown", "") == "page";
    };
    EXPECT_TRUE(back(WaitForTrace(run.TracePath(), back))) << "the start page never came back";

    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    const ChildResult result = run.Process().Wait(kAppTimeoutMs);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0u) << result.stderr_text;
    ::CloseHandle(word);
  }
}

}  // namespace
}  // namespace tarnwick::testing
