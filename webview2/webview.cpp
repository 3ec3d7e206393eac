/*
 * Opens a top-level window and runs its message loop. NewWithOptions creates the host and its
 * window, and Run then hands messages to wndproc. Closing passes through WM_CLOSE, DestroyWindow,
 * WM_DESTROY and PostQuitMessage, which ends Run. Windows queues messages per thread, so Run
 * belongs on the thread that created the window.
 */
#include "webview2/webview.h"

#include "webview2/w32/w32.h"

namespace webview2 {
namespace {

LRESULT CALLBACK wndproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      w32::DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      w32::PostQuitMessage(0);
      return 0;
    default:
      return w32::DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

class webview final : public WebView {
 public:
  bool CreateWithOptions(const WindowSpec& spec) {
    // A null name yields the program's own executable, where the icon resource is looked up.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(0, nullptr, &module);
    const std::u16string class_name = u"webview";
    w32::WndClassExW wc{};
    wc.CbSize = sizeof wc;
    wc.LpfnWndProc = reinterpret_cast<std::uintptr_t>(&wndproc);
    wc.HInstance = reinterpret_cast<std::uintptr_t>(module);
    wc.LpszClassName = class_name.c_str();
    if (spec.IconId != 0) {
      // The resource id travels as the pointer's value, as with MAKEINTRESOURCE; nothing is read
      // through it.
      const auto* id = reinterpret_cast<const char16_t*>(spec.IconId);
      // LR_SHARED leaves the icon to the system, so it must not be destroyed here.
      wc.HIcon = reinterpret_cast<std::uintptr_t>(w32::LoadImageW(module, id, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
      wc.HIconSm = wc.HIcon;
    }
    w32::RegisterClassExW(&wc);
    // A title containing a NUL converts to nothing, and the window then gets no caption.
    auto title = w32::StringToUtf16(spec.Title);
    int width = spec.Width == 0 ? 640 : static_cast<int>(spec.Width);
    int height = spec.Height == 0 ? 480 : static_cast<int>(spec.Height);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (spec.Center) {
      // On a 1920 by 1080 primary screen the default 640 by 480 window lands at 640, 300.
      x = (w32::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
      y = (w32::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    hwnd_ = w32::CreateWindowExW(0, class_name.c_str(), title ? title->c_str() : nullptr,
                                 WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr, module, nullptr);
    if (spec.ConfigureWindow) spec.ConfigureWindow(reinterpret_cast<std::uintptr_t>(hwnd_));
    w32::ShowWindow(hwnd_, SW_SHOW);
    w32::UpdateWindow(hwnd_);
    w32::SetFocus(hwnd_);
    return hwnd_ != nullptr;
  }

  Error Bind(std::string_view, std::function<void()>) override { return Error("not supported"); }
  // Posted because DestroyWindow works only on the thread that created the window.
  void Destroy() override { w32::PostMessageW(hwnd_, WM_CLOSE, 0, 0); }
  void Dispatch(std::function<void()>) override {}
  void Eval(std::string_view) override {}
  void Init(std::string_view) override {}
  void Navigate(std::string_view) override {}
  void Run() override {
    w32::Msg msg{};
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (w32::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      w32::TranslateMessage(&msg);
      w32::DispatchMessageW(&msg);
    }
  }
  void SetHtml(std::string_view) override {}
  void SetSize(std::intptr_t, std::intptr_t, Hint) override {}
  void SetTitle(std::string_view) override {}
  // The quit message goes to the calling thread's queue, so this ends Run only when called on the
  // window thread.
  void Terminate() override { w32::PostQuitMessage(0); }
  void* Window() override { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace

WebView* NewWithOptions(HostOptions options) {
  auto* host = new webview();  // lives until the process ends
  if (!host->CreateWithOptions(options.MainWindow)) return nullptr;
  return host;
}

}  // namespace webview2
