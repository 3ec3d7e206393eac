// The stand-in itself, as strict as the runtime for what it does not do:
// every newer interface of the browser answers, its methods that the
// stand-in does not implement refuse with E_NOTIMPL on the owning thread,
// every call from another thread gets RPC_E_WRONG_THREAD, and once the
// browser has gone every call gets the runtime's closed answer.

#include <windows.h>

#include <WebView2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/edge/sim_fixture.h"
#include "tests/support/child_process.h"

namespace tarnwick::testing {

// Declared ahead of the unnamed namespace on purpose: inside it the name would get internal
// linkage and be a different function.
std::wstring BuildFile(const wchar_t* relative);

namespace {

using edge_test::Handler;

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE): a closed browser's answer, and a
// notification's report out of order.
constexpr HRESULT kClosed = static_cast<HRESULT>(0x8007139F);

// Runs the thread's messages until `done` or the time is up.
bool PumpUntil(const bool& done, DWORD timeout_ms) {
  // GetTickCount64 does not wrap in practice, so the deadline is a plain sum, with no care for
  // overflow.
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  MSG message;
  // `done` is a reference, read afresh on each round: a completion handler sets it while
  // DispatchMessageW runs on this same thread, so it needs no atomic. Without this dispatching no
  // completion would arrive at all. The inner loop empties the queue before the flag is looked at
  // again.
  while (!done && ::GetTickCount64() < deadline) {
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    ::Sleep(10);
  }
  // The flag decides, not the clock: a completion that came in the last round before the deadline
  // still counts.
  return done;
}

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

using Call = std::function<HRESULT(ICoreWebView2_24*)>;

// One call tried in three situations. Only the owning thread's answer differs from case to case;
// the other two (another thread, closed browser) are the same for all, so the test holds them and
// not the table.
struct Case {
  const char* name;
  Call call;
  HRESULT on_owner;  // from the owning thread, while the browser runs
};

// Registers a handler and takes it back at once, so the case leaves nothing behind and can be run
// again from another thread and after the close. A refused add is returned as it is, which lets
// the wrong-thread and closed answers reach the comparison; S_OK means that both add and remove
// worked.
HRESULT AddNotificationHandler(ICoreWebView2_24* webview) {
  const auto handler =
      Handler<ICoreWebView2NotificationReceivedEventHandler, IID_ICoreWebView2NotificationReceivedEventHandler,
              ICoreWebView2*,
              ICoreWebView2NotificationReceivedEventArgs*>::Make([](ICoreWebView2*,
                                                                    ICoreWebView2NotificationReceivedEventArgs*) {
        return S_OK;
      });
  EventRegistrationToken token{};
  const HRESULT added = webview->add_NotificationReceived(handler.Get(), &token);
  if (FAILED(added)) return added;
  return webview->remove_NotificationReceived(token);
}

// The same round trip as AddNotificationHandler, for an event from an earlier interface of the
// chain.
HRESULT AddCertificateHandler(ICoreWebView2_24* webview) {
  const auto handler = Handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                               IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler, ICoreWebView2*,
                               ICoreWebView2ServerCertificateErrorDetectedEventArgs*>::
      Make([](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs*) { return S_OK; });
  EventRegistrationToken token{};
  const HRESULT added = webview->add_ServerCertificateErrorDetected(handler.Get(), &token);
  if (FAILED(added)) return added;
  return webview->remove_ServerCertificateErrorDetected(token);
}

// All calls go through ICoreWebView2_24, which inherits the methods of the earlier interfaces. The
// first three expect a refusal even on the right thread; the last two are implemented and expect
// success there.
const Case kCases[] = {
    {"a generated stub of _2 (get_CookieManager)",
     [](ICoreWebView2_24* w) {
       ICoreWebView2CookieManager* manager = nullptr;
       return w->get_CookieManager(&manager);
     },
     E_NOTIMPL},
    {"a generated stub of _13 (get_Profile)",
     [](ICoreWebView2_24* w) {
       ICoreWebView2Profile* profile = nullptr;
       return w->get_Profile(&profile);
     },
     E_NOTIMPL},
    {"a generated stub of _22 (AddWebResourceRequestedFilterWithRequestSourceKinds)",
     [](ICoreWebView2_24* w) {
       return w->AddWebResourceRequestedFilterWithRequestSourceKinds(
           L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
     },
     E_NOTIMPL},
    {"_14's certificate event taken and given back", AddCertificateHandler, S_OK},
    {"_24's notification event taken and given back", AddNotificationHandler, S_OK},
};

// The stand-in loaded into this process, its browser created in a window of
// the test's, as a host would.
struct StandIn {
  // The work is in Start because the ASSERT macros return from the function they stand in, which
  // must be void and cannot be a constructor. A failed ASSERT therefore leaves a partly built
  // object, and each test must check HasFatalFailure before using it.
  StandIn() { Start(); }
  // Start may have stopped at any step, hence the null checks. The references go in the reverse
  // order of their making, and COM is left only after the last of them. The profile folder, a
  // member, is destroyed after this body.
  ~StandIn() {
    if (newest != nullptr) newest->Release();
    if (webview != nullptr) webview->Release();
    if (controller != nullptr) controller->Release();
    if (environment != nullptr) environment->Release();
    if (parent != nullptr) ::DestroyWindow(parent);
    ::CoUninitialize();
  }
  void Start() {
    // S_FALSE, the answer on a thread already initialised, fails here too. The destructor's
    // CoUninitialize balances this call, so the next test on the thread can get S_OK again.
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // No FreeLibrary follows: the module stays loaded, and a second StandIn in the same process
    // gets the one already there.
    const HMODULE standin = ::LoadLibraryW(BuildFile(L"as-loader\\WebView2Loader.dll").c_str());
    ASSERT_NE(standin, nullptr);
    using Create = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    const auto create = reinterpret_cast<Create>(
        reinterpret_cast<void*>(::GetProcAddress(standin, "CreateCoreWebView2EnvironmentWithOptions")));
    ASSERT_NE(create, nullptr);
    bool done = false;
    const auto environment_done =
        Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                ICoreWebView2Environment*>::Make([&](HRESULT hr, ICoreWebView2Environment* made) {
          EXPECT_EQ(hr, S_OK);
          // The handler's argument is only lent for the call, so keeping it takes a reference,
          // which the destructor gives back.
          if (made != nullptr) (environment = made)->AddRef();
          done = true;
          return S_OK;
        });
    // S_OK says only that the creation has begun. Its result comes to the handler later, while
    // PumpUntil dispatches messages. The profile is a new folder for each StandIn.
    ASSERT_EQ(create(nullptr, profile.Path().c_str(), nullptr, environment_done.Get()), S_OK);
    ASSERT_TRUE(PumpUntil(done, 90000)) << "no environment";
    ASSERT_NE(environment, nullptr);
    WNDCLASSW parent_class{};
    parent_class.lpfnWndProc = ParentProc;
    parent_class.hInstance = ::GetModuleHandleW(nullptr);
    parent_class.lpszClassName = L"TarnwickStandInStrictness";
    ::RegisterClassW(&parent_class);
    // The window class outlives the first StandIn, so registering it again in the same process
    // fails; that result is ignored because the existing class serves. The window is created
    // without WS_VISIBLE and stays hidden.
    parent = ::CreateWindowExW(0, parent_class.lpszClassName, L"strictness", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                               nullptr, nullptr, parent_class.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    // The flag is still true from the environment. Without the reset the next PumpUntil would
    // return at once, with no controller made.
    done = false;
    const auto controller_done =
        Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                ICoreWebView2Controller*>::Make([&](HRESULT hr, ICoreWebView2Controller* made) {
          EXPECT_EQ(hr, S_OK);
          if (made != nullptr) (controller = made)->AddRef();
          done = true;
          return S_OK;
        });
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, controller_done.Get()), S_OK);
    ASSERT_TRUE(PumpUntil(done, 90000)) << "no controller";
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->get_CoreWebView2(&webview), S_OK);
    // A second reference to the web view, released separately from `webview`.
    ASSERT_EQ(webview->QueryInterface(IID_ICoreWebView2_24, reinterpret_cast<void**>(&newest)), S_OK);
  }

  TempFolder profile;
  // These raw pointers are null until Start fills them, and each holds one reference that the
  // destructor releases.
  ICoreWebView2Environment* environment = nullptr;
  HWND parent = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* webview = nullptr;
  ICoreWebView2_24* newest = nullptr;
};

TEST(StandInStrictness, NewerInterfacesAnswerRefuseOtherThreadsAndAClosedBrowser) {
  StandIn standin;
  // A fatal failure inside the constructor does not end the test by itself; without this line the
  // null pointers below would be used.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ICoreWebView2* webview = standin.webview;
  ICoreWebView2_24* newest = standin.newest;
  ICoreWebView2Controller* controller = standin.controller;
  // Every interface of the chain, as a runtime of this SDK answers.
  const IID* chain[] = {&IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,  &IID_ICoreWebView2_5,
                        &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,
                        &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13,
                        &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
                        &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20, &IID_ICoreWebView2_21,
                        &IID_ICoreWebView2_22, &IID_ICoreWebView2_23, &IID_ICoreWebView2_24};
  // The chain starts at _2, so the index is two behind the name: i = 0 is _2 and i = 22 is _24.
  for (std::size_t i = 0; i < std::size(chain); ++i) {
    IUnknown* answered = nullptr;
    EXPECT_EQ(webview->QueryInterface(*chain[i], reinterpret_cast<void**>(&answered)), S_OK)
        << "ICoreWebView2_" << i + 2;
    if (answered != nullptr) answered->Release();
  }
  for (const Case& c : kCases) {
    EXPECT_EQ(c.call(newest), c.on_owner) << c.name << ", from the owning thread";
    HRESULT elsewhere = S_OK;
    // The raw pointer crosses to the new thread without marshalling, so COM does not forward the
    // call and the object itself has to refuse it. The owning thread waits in join and dispatches
    // nothing meanwhile. `elsewhere` starts as S_OK, which the check would not accept.
    std::thread([&] { elsewhere = c.call(newest); }).join();
    EXPECT_EQ(elsewhere, RPC_E_WRONG_THREAD) << c.name << ", from another thread";
  }
  // Closing cannot be undone, so it comes after all other checks. The closed answer then outranks
  // each case's own: get_CookieManager gives E_NOTIMPL, then RPC_E_WRONG_THREAD, and now kClosed.
  EXPECT_EQ(controller->Close(), S_OK);
  for (const Case& c : kCases) EXPECT_EQ(c.call(newest), kClosed) << c.name << ", once the browser has gone";
}

// A page's notification, answered out of the runtime's order by a host that
// gets it wrong: each report before Handled, and a click before it showed,
// is refused; in order they are taken.
TEST(StandInStrictness, NotificationReportsOnlyInTheRuntimesOrder) {
  StandIn standin;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto grant =
      Handler<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler,
              ICoreWebView2*,
              ICoreWebView2PermissionRequestedEventArgs*>::Make([](ICoreWebView2*,
                                                                   ICoreWebView2PermissionRequestedEventArgs* args) {
        COREWEBVIEW2_PERMISSION_KIND kind{};
        EXPECT_EQ(args->get_PermissionKind(&kind), S_OK);
        EXPECT_EQ(kind, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS);
        // Answered within the handler, with no deferral taken, so the decision is ready when it
        // returns.
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
      });
  EventRegistrationToken token{};
  ASSERT_EQ(standin.webview->add_PermissionRequested(grant.Get(), &token), S_OK);
  // The starting values are the opposite of what is expected: S_OK where a refusal should come,
  // E_FAIL where success should. A result that was never written cannot pass.
  struct Seen {
    bool received = false;
    std::wstring title;
    HRESULT shown_unhandled = S_OK, clicked_unhandled = S_OK, closed_unhandled = S_OK;
    HRESULT clicked_unshown = S_OK, shown = E_FAIL, clicked = E_FAIL, closed = E_FAIL;
  } seen;
  const auto received = Handler<
      ICoreWebView2NotificationReceivedEventHandler, IID_ICoreWebView2NotificationReceivedEventHandler, ICoreWebView2*,
      ICoreWebView2NotificationReceivedEventArgs*>::Make([&seen](ICoreWebView2*,
                                                                 ICoreWebView2NotificationReceivedEventArgs* args) {
    ICoreWebView2Notification* notification = nullptr;
    EXPECT_EQ(args->get_Notification(&notification), S_OK);
    // Leaves `received` false, so the test ends at the wait's timeout.
    if (notification == nullptr) return E_FAIL;
    LPWSTR title = nullptr;
    if (SUCCEEDED(notification->get_Title(&title)) && title != nullptr) seen.title = title;
    ::CoTaskMemFree(title);
    // These three must come before put_Handled, since the missing Handled is the reason for their
    // refusal.
    seen.shown_unhandled = notification->ReportShown();
    seen.clicked_unhandled = notification->ReportClicked();
    seen.closed_unhandled = notification->ReportClosed();
    args->put_Handled(TRUE);
    // Handled is now set, so what is refused here is only the click before ReportShown. The same
    // call succeeds two lines on.
    seen.clicked_unshown = notification->ReportClicked();
    seen.shown = notification->ReportShown();
    seen.clicked = notification->ReportClicked();
    seen.closed = notification->ReportClosed();
    notification->Release();
    seen.received = true;
    return S_OK;
  });
  // Both handlers are in place before the navigation, because the page's script asks for
  // permission as soon as it runs. The token is overwritten, as neither handler is removed by the
  // test.
  ASSERT_EQ(standin.newest->add_NotificationReceived(received.Get(), &token), S_OK);
  ASSERT_EQ(standin.webview->NavigateToString(
                L"<script>Notification.requestPermission().then(() => new Notification('in order'))</script>"),
            S_OK);
  ASSERT_TRUE(PumpUntil(seen.received, 30000)) << "no notification came";
  EXPECT_EQ(seen.title, L"in order");
  // kClosed is also a closed browser's answer, but this browser is still running, as the accepted
  // reports below show, so here it means a report out of order.
  EXPECT_EQ(seen.shown_unhandled, kClosed) << "ReportShown before Handled";
  EXPECT_EQ(seen.clicked_unhandled, kClosed) << "ReportClicked before Handled";
  EXPECT_EQ(seen.closed_unhandled, kClosed) << "ReportClosed before Handled";
  EXPECT_EQ(seen.clicked_unshown, kClosed) << "ReportClicked before ReportShown";
  EXPECT_EQ(seen.shown, S_OK);
  EXPECT_EQ(seen.clicked, S_OK);
  EXPECT_EQ(seen.closed, S_OK);
}

}  // namespace
}  // namespace tarnwick::testing
