// A test's way to make the page shown in a window post a web message, as
// often as a long session needs: scripted "pages" events are raised only
// after a load and are capped per session.

#include "sim.h"

namespace sim {
namespace {

// The session whose browser is in `window`: the child window that shows its
// page (CreateBrowserWindow) points at it.
Session* SessionIn(HWND window) {
  HWND browser = FindWindowExW(window, nullptr, L"TarnwickSimulatedBrowser", nullptr);
  if (browser == nullptr) return nullptr;
  return reinterpret_cast<Session*>(GetWindowLongPtrW(browser, GWLP_USERDATA));
}

void Deliver(Session& session, const std::string& text) {
  // A page whose browser has gone posts nothing more.
  if (session.browser_exited || !session.core) return;
  Ref<WebMessageArgs> args = Make<WebMessageArgs>(session);
  args->source = session.current_url;
  args->text = text;
  args->json = Json(text).dump();
  session.Trace({{"type", "event"}, {"name", "WebMessageReceived"}, {"source", args->source}, {"json", args->json}});
  session.Show("page posted " + args->json);
  Raise<ICoreWebView2WebMessageReceivedEventHandler>(session, "WebMessageReceived", session.core.get(), args.get());
}

}  // namespace
}  // namespace sim

extern "C" {

// The page in `window` (the controller's parent) posts `text` as a string,
// from its own document, as window.chrome.webview.postMessage(text) does.
// WebMessageReceived is posted, never raised inside this call. Only the
// session's own thread may ask (RPC_E_WRONG_THREAD otherwise, nothing done);
// a window without a live browser gets HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
__declspec(dllexport) HRESULT SimRuntimePostWebMessage(HWND window, const wchar_t* text) {
  sim::Session* session = sim::SessionIn(window);
  if (session == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  if (GetCurrentThreadId() != session->thread()) {
    session->Trace({{"type", "call"},
                    {"object", "SimRuntimePostWebMessage"},
                    {"method", "(wrong thread)"},
                    {"thread", GetCurrentThreadId()},
                    {"result", sim::HexWord(static_cast<std::uint32_t>(RPC_E_WRONG_THREAD))}});
    return RPC_E_WRONG_THREAD;
  }
  if (session->browser_exited) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  if (text == nullptr) return E_POINTER;
  sim::Post([session, message = sim::ToUtf8(text)] { sim::Deliver(*session, message); });
  return S_OK;
}

}  // extern "C"
