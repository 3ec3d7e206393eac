// The box a user sees when start-up fails, found as a real window under Wine:
// a dialog (class "#32770") titled "Tarnwick" owned by the failing process,
// which ends with status 1 once the box is closed. With standard error
// redirected there is no box, only the log.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/local_app_data.h"
#include "tests/support/log_line.h"

namespace tarnwick::testing {
namespace {

// One minute, the limit for a box to appear and for a child to end. It bounds a hang; the tests
// that expect no box use a shorter wait of 3000 ms.
constexpr DWORD kTimeoutMs = 60000;

// The probe is looked for beside the running test program, so the working folder does not matter.
std::wstring Probe() {
  return ThisProgramFolder() + L"\\startup_failure_probe.exe";
}
std::wstring TarnwickExe() {
  return ThisProgramFolder() + L"\\" TARNWICK_EXE_RELATIVE_PATH;
}

// What FindBox saw of one box. A null window means that none appeared in time, and the other
// members then keep their defaults.
struct Dialog {
  HWND window = nullptr;
  std::wstring text;  // the static texts, joined by line feeds
  bool has_icon = false;
  HWND ok_button = nullptr;
};

// The box of the child: a "#32770" window titled "Tarnwick" and its controls.
Dialog FindBox(const ChildProcess& child, DWORD timeout_ms) {
  Dialog dialog;
  dialog.window = child.WaitForWindow(L"#32770", timeout_ms);
  // Without a window there is nothing to enumerate; the caller must check for null before it uses
  // the rest.
  if (dialog.window == nullptr) return dialog;
  ::EnumChildWindows(
      dialog.window,
      [](HWND control, LPARAM param) -> BOOL {
        // The callback captures nothing, as it must to serve as a plain function pointer, so the
        // Dialog being filled travels through the LPARAM. EnumChildWindows returns only when the
        // walk is over, which keeps the local alive long enough.
        auto* d = reinterpret_cast<Dialog*>(param);
        wchar_t name[32] = {};
        ::GetClassNameW(control, name, 32);
        if (_wcsicmp(name, L"Static") == 0) {
          // An icon is a Static control as well. The type sits in the low bits of the style beside
          // unrelated flags, so it is masked out before it is compared.
          if ((::GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            d->has_icon = ::SendMessageW(control, STM_GETICON, 0, 0) != 0;
          } else {
            wchar_t text[1024] = {};
            ::GetWindowTextW(control, text, 1024);
            // The line feed goes in only between two texts that hold something, so an empty static
            // leaves no blank line: "a", an empty one and "b" give "a", a line feed and "b".
            if (!d->text.empty() && text[0] != 0) d->text += L"\n";
            d->text += text;
          }
        } else if (_wcsicmp(name, L"Button") == 0 && ::GetDlgCtrlID(control) == IDOK) {
          d->ok_button = control;
        }
        // TRUE keeps the walk going; FALSE would end it and miss the controls that follow.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&dialog));
  return dialog;
}

std::wstring Title(HWND window) {
  wchar_t title[64] = {};
  ::GetWindowTextW(window, title, 64);
  return title;
}

// One way to fail and its two outcomes: text_has lists parts that the box must contain, in any
// order, while log lists whole messages that must match line by line.
struct Failure {
  const char* what;
  std::wstring program;
  std::wstring arguments;
  std::vector<EnvironmentChange> environment;
  std::vector<std::wstring> text_has;
  std::vector<std::string> log;   // the log lines, in order, when standard error is read
  std::wstring local_app_data{};  // what Windows gives as %LocalAppData%; empty: the prefix's own
};

// Holds the row's %LocalAppData%, when it names one, while its child runs.
std::unique_ptr<LocalAppDataFolder> KnownFolderFor(const Failure& f) {
  // A null result is valid and leaves the folder as it is. Otherwise the caller must keep the
  // object until the child has ended.
  return f.local_app_data.empty() ? nullptr : std::make_unique<LocalAppDataFolder>(f.local_app_data);
}

std::vector<Failure> Failures() {
  // The first two rows use the probe, which picks its failure from the argument; the last runs the
  // real program and fails through the folder it is given. The runtime-missing row expects two log
  // lines, the wrapped result before the error around it.
  return {
      {"no WebView2 runtime",
       Probe(),
       L"runtime-missing",
       {},
       {L"Microsoft Edge WebView2 Runtime", L"not installed",
        L"https://developer.microsoft.com/microsoft-edge/webview2/"},
       {"Result: 80070002", "WebView2 could not be created"}},
      {"a fatal line inside the library",
       Probe(),
       L"environment",
       {},
       {L"Tarnwick could not start.", L"Creating environment failed with 80004005"},
       {"Creating environment failed with 80004005"}},
      {"Tarnwick.exe given a relative %LocalAppData%",
       TarnwickExe(),
       L"",
       {},
       {L"Tarnwick could not start.",
        L"locate desktop profile: the %LocalAppData% Windows gives is not a full path: shared-folder"},
       {"locate desktop profile: the %LocalAppData% Windows gives is not a full path: shared-folder"},
       L"shared-folder"},
  };
}

// Started as from the desktop: no standard error at all.
TEST(StartupFailureBox, OneBoxSaysWhatFailedAndClosingItEndsWithStatusOne) {
  for (const Failure& f : Failures()) {
    // Declared before the child, so it is destroyed after it, on an early return from a failed
    // assertion too.
    const auto local = KnownFolderFor(f);
    ChildProcess child;
    // The null handle is what makes the box appear; the tests further down leave a pipe or a file
    // there and expect none.
    child.SetStandardError(nullptr);
    ASSERT_TRUE(child.Start(f.program, f.arguments, f.environment)) << f.what;
    Dialog box = FindBox(child, kTimeoutMs);
    ASSERT_NE(box.window, nullptr) << f.what << ": no box appeared";
    EXPECT_EQ(Title(box.window), L"Tarnwick") << f.what;
    for (const auto& part : f.text_has) {
      EXPECT_NE(box.text.find(part), std::wstring::npos) << f.what << ": " << Narrow(box.text);
    }
    // The runtime-missing text says "not installed", which contains "install", so that row is left
    // out of this check.
    if (f.arguments != L"runtime-missing") {
      EXPECT_EQ(box.text.find(L"install"), std::wstring::npos) << f.what << ": " << Narrow(box.text);
    }
    EXPECT_TRUE(box.has_icon) << f.what << ": the box shows an icon";
    EXPECT_NE(box.ok_button, nullptr) << f.what;
    // The process waits for the user.
    EXPECT_EQ(::WaitForSingleObject(child.Process(), 500), static_cast<DWORD>(WAIT_TIMEOUT)) << f.what;
    ::PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(box.ok_button));
    ChildResult result = child.Wait(kTimeoutMs);
    EXPECT_FALSE(result.timed_out) << f.what;
    EXPECT_EQ(result.exit_code, 1u) << f.what;
  }
}

// The runtime-missing box names what to install; the others only what failed.
TEST(StartupFailureBox, OnlyTheRuntimeMissingBoxSendsTheUserToInstall) {
  ChildProcess child;
  child.SetStandardError(nullptr);
  ASSERT_TRUE(child.Start(Probe(), L"runtime-missing", {}));
  Dialog box = FindBox(child, kTimeoutMs);
  ASSERT_NE(box.window, nullptr);
  // The log of the same failure does hold these words, as the second line of its row in Failures;
  // the box leaves them out.
  EXPECT_EQ(box.text.find(L"could not be created"), std::wstring::npos)
      << "the user is told the cause, not the symptom";
  ::PostMessageW(box.window, WM_CLOSE, 0, 0);
  ChildResult result = child.Wait(kTimeoutMs);
  EXPECT_EQ(result.exit_code, 1u) << "closing the box by its frame ends the process too";
}

// Splits at line feeds and drops them. "a\nb\n" and "a\nb" both give "a" and "b", so the result
// does not tell whether the last line was ended; ExpectLog checks that on the output itself.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  if (start != output.size()) lines.push_back(output.substr(start));  // unterminated: reported as is
  return lines;
}

void ExpectLog(const std::string& output, const std::vector<std::string>& messages, const char* what) {
  const std::vector<std::string> lines = Lines(output);
  // The counts must agree before the loop, which indexes both lists with one counter. Each row of
  // Failures has at least one message, so past this point the output has a last character to look
  // at.
  ASSERT_EQ(lines.size(), messages.size()) << what << ": " << output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(IsLogLine(lines[i], messages[i])) << what << ": " << lines[i];
  }
  EXPECT_EQ(output.back(), '\n') << what;
}

TEST(StartupFailureBox, WithStandardErrorInAPipeThereIsOnlyTheLog) {
  for (const Failure& f : Failures()) {
    // Set up before the start, as the child inherits nothing from this object but finds the folder
    // by asking Windows.
    const auto local = KnownFolderFor(f);
    ChildProcess child;
    ASSERT_TRUE(child.Start(f.program, f.arguments, f.environment)) << f.what;
    // Null is the result wanted here. The answer is kept and judged only after the child has been
    // waited for, so that a failure is reported together with its exit status.
    HWND box = child.WaitForWindow(L"#32770", 3000);
    ChildResult result = child.Wait(kTimeoutMs);
    EXPECT_EQ(box, nullptr) << f.what << ": no box with standard error in a pipe";
    EXPECT_FALSE(result.timed_out) << f.what;
    EXPECT_EQ(result.exit_code, 1u) << f.what;
    ExpectLog(result.stderr_text, f.log, f.what);
  }
}

TEST(StartupFailureBox, WithStandardErrorInAFileThereIsOnlyTheLog) {
  TempFolder temp;
  int n = 0;
  for (const Failure& f : Failures()) {
    // The counter gives each row a file of its own, so one row's log cannot be taken for
    // another's.
    const std::wstring log_path = temp.Path() + L"\\stderr-" + std::to_wstring(++n) + L".log";
    // The TRUE makes the handle inheritable; without it the child could not write through it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = ::CreateFileW(log_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const auto local = KnownFolderFor(f);
    ChildProcess child;
    child.SetStandardError(file);
    // The test's own copy of the handle is closed after the start, not before, since the child
    // gets its copy while it is being created.
    ASSERT_TRUE(child.Start(f.program, f.arguments, f.environment)) << f.what;
    ::CloseHandle(file);
    HWND box = child.WaitForWindow(L"#32770", 3000);
    ChildResult result = child.Wait(kTimeoutMs);
    EXPECT_EQ(box, nullptr) << f.what << ": no box with standard error in a file";
    EXPECT_FALSE(result.timed_out) << f.what;
    EXPECT_EQ(result.exit_code, 1u) << f.what;

    std::string written;
    // Opened again by name once the child has been waited for, when its log is complete. Write
    // sharing is allowed so that a write handle still open elsewhere does not make this open fail.
    HANDLE read = ::CreateFileW(log_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(read, INVALID_HANDLE_VALUE);
    // The file is read in pieces of up to 4096 bytes; the loop ends on a failed read or on zero
    // bytes, which marks the end of the file.
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) written.append(buffer, got);
    ::CloseHandle(read);
    ExpectLog(written, f.log, f.what);
  }
}

}  // namespace
}  // namespace tarnwick::testing
