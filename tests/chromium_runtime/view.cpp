// The browser's window inside the host's: it shows the page's latest frame
// and hands mouse and keyboard input to the page.

#include "standin.h"

#include <windowsx.h>

namespace standin {

namespace {

// The protocol's modifier bits: Alt 1, Ctrl 2, Meta 4, Shift 8.
int Modifiers() {
  // GetKeyState is negative while a key is down, and it reports the state as of the message being
  // handled rather than of this instant. Ctrl and Shift together give 2 + 8 = 10.
  int bits = 0;
  if (GetKeyState(VK_MENU) < 0) bits |= 1;
  if (GetKeyState(VK_CONTROL) < 0) bits |= 2;
  if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) bits |= 4;
  if (GetKeyState(VK_SHIFT) < 0) bits |= 8;
  return bits;
}

// The mouse buttons held, as the protocol counts them: left 1, right 2, middle 4.
int Buttons(WPARAM keys) {
  // Windows numbers these differently, with the middle button at 0x10, so the bits are translated
  // one by one: left and middle held give 1 + 4 = 5.
  return ((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) | ((keys & MK_MBUTTON) ? 4 : 0);
}

}  // namespace

// The common path for mouse and keyboard events on their way to Send. No reply handler is passed,
// so a window message doesn't wait for the page.
void Browser::Input(const std::string& method, Json params) {
  Send(method, std::move(params));
}

// Expects a position in client coordinates, as button and move messages carry it; the wheel
// message differs and builds its own event. The button is the one that caused the event, while the
// mask from keys tells which are held now. The GET_ macros keep the sign, which matters when a
// captured drag leaves the window to the left or above.
void Browser::MouseInput(const char* type, LPARAM position, const char* button, int clicks, WPARAM keys) {
  Input("Input.dispatchMouseEvent", {{"type", type},
                                     {"x", GET_X_LPARAM(position)},
                                     {"y", GET_Y_LPARAM(position)},
                                     {"button", button},
                                     {"buttons", Buttons(keys)},
                                     {"clickCount", clicks},
                                     {"modifiers", Modifiers()}});
}

// Handles the two registered test messages first, then painting and input. Cases that return have
// consumed their message; those that break go on to DefWindowProcW.
LRESULT Browser::ViewMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT crash = RegisterWindowMessageW(kCrashMessageName);
  // Registration yields 0 when it fails, and 0 is also WM_NULL, so without the second test a plain
  // WM_NULL would count as a crash request.
  if (message == crash && crash != 0) {
    // A test's way to make the browser's processes fail for real.
    if (wparam == 0)
      Send("Page.crash", Json::object());
    else
      Send("Browser.crash", Json::object(), nullptr, true);
    return 0;
  }
  static const UINT text = RegisterWindowMessageW(kTextMessageName);
  if (message == text && text != 0) {
    // A test's way to read what the page says: its text into the trace.
    Send("Runtime.evaluate", {{"expression", "document.body ? document.body.innerText : ''"}, {"returnByValue", true}},
         [this](const Json& reply) {
           // The reply nests twice: its result holds the evaluation's result, whose value is the
           // text. The type checks make an unexpected shape end as null in the trace.
           const Json result = reply.value("result", Json::object());
           const Json value = result.is_object() ? result.value("result", Json::object()) : Json::object();
           const Json& said = value.is_object() ? value.value("value", Json()) : Json();
           // Dumped as JSON, so line breaks in the page's text are escaped and it stays on one
           // trace line.
           Trace("text", said.is_string() ? Json(said.get<std::string>()).dump() : "null");
         });
    return 0;
  }
  switch (message) {
    // Claims the background as erased, because WM_PAINT covers the whole client area itself;
    // erasing first would flicker between frames.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint also marks the window as up to date. Without it Windows would keep sending
      // WM_PAINT.
      HDC dc = BeginPaint(window, &paint);
      RECT client{};
      GetClientRect(window, &client);
      int shown_width = 0;
      int shown_height = 0;
      if (frame_) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = frame_->width;
        info.bmiHeader.biHeight = -frame_->height;  // rows top-down
        info.bmiHeader.biPlanes = 1;
        // At four bytes a pixel, rows meet the DIB's four-byte alignment without padding, so
        // pixels is read as tightly packed rows.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(frame_->width), static_cast<DWORD>(frame_->height), 0, 0, 0,
                          static_cast<UINT>(frame_->height), frame_->pixels.data(), &info, DIB_RGB_COLORS);
        shown_width = frame_->width;
        shown_height = frame_->height;
      }
      // Where no frame reaches (before the first, or while the window grows),
      // the default background colour.
      HBRUSH brush = CreateSolidBrush(RGB(background_.R, background_.G, background_.B));
      // The two strips don't overlap. A 640x480 frame in an 800x600 window leaves 640..800 at full
      // height on the right and 480..600 below the frame; with no frame, the right strip is the
      // whole window.
      RECT right{shown_width, 0, client.right, client.bottom};
      RECT below{0, shown_height, shown_width, client.bottom};
      if (right.left < right.right) FillRect(dc, &right, brush);
      if (below.top < below.bottom) FillRect(dc, &below, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_MOUSEMOVE: MouseInput("mouseMoved", lparam, (wparam & MK_LBUTTON) ? "left" : "none", 0, wparam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(window);
      // Keeps moves and the release coming here when a drag leaves the window, so the page sees
      // the end of a selection; the button-up case lets go again.
      SetCapture(window);
      // Windows sends the second press of a double click as its own message in place of a
      // button-down, so it has to be forwarded as a press too, with count 2.
      MouseInput("mousePressed", lparam, "left", message == WM_LBUTTONDBLCLK ? 2 : 1, wparam);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      MouseInput("mouseReleased", lparam, "left", 1, wparam);
      return 0;
    case WM_RBUTTONDOWN:
      SetFocus(window);
      MouseInput("mousePressed", lparam, "right", 1, wparam);
      return 0;
    case WM_RBUTTONUP: MouseInput("mouseReleased", lparam, "right", 1, wparam); return 0;
    case WM_MBUTTONDOWN: MouseInput("mousePressed", lparam, "middle", 1, wparam); return 0;
    case WM_MBUTTONUP: MouseInput("mouseReleased", lparam, "middle", 1, wparam); return 0;
    case WM_MOUSEWHEEL: {
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // The wheel message carries screen coordinates, unlike the other mouse messages, and the
      // page needs them relative to the view.
      ScreenToClient(window, &point);
      Input("Input.dispatchMouseEvent", {{"type", "mouseWheel"},
                                         {"x", point.x},
                                         {"y", point.y},
                                         {"deltaX", 0},
                                         {"deltaY", -GET_WHEEL_DELTA_WPARAM(wparam)},
                                         {"modifiers", Modifiers()}});
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      // A raw key-down carries no text. The character arrives separately through WM_CHAR, so
      // typing a letter isn't entered twice.
      Input("Input.dispatchKeyEvent", {{"type", down ? "rawKeyDown" : "keyUp"},
                                       {"windowsVirtualKeyCode", static_cast<int>(wparam)},
                                       {"nativeVirtualKeyCode", static_cast<int>(wparam)},
                                       {"autoRepeat", down && (lparam & (1 << 30)) != 0},
                                       {"modifiers", Modifiers()}});
      // Alt combinations still reach the system's menu handling.
      if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) break;
      return 0;
    }
    case WM_CHAR: {
      const wchar_t unit[2] = {static_cast<wchar_t>(wparam), L'\0'};
      // Control characters travel as their key events.
      if (wparam >= 0x20)
        Input("Input.dispatchKeyEvent", {{"type", "char"}, {"text", ToUtf8(unit)}, {"modifiers", Modifiers()}});
      return 0;
    }
    // Inside a dialog, Tab, the arrows and Enter would otherwise be used for moving between
    // controls and not reach the page.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace standin
