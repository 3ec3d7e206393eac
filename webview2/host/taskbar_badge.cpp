/*
 * Set replaces the stored badge and its icon, then Apply sends the result to the taskbar and
 * records the request in asked_. HandleMessage runs Apply again on the same state, so the icon
 * stays owned here until the next Set or the destructor. The taskbar object is made on the first
 * Apply, so COM must be initialised on the thread by then.
 */
#include "webview2/host/taskbar_badge.h"

#include <cstdint>

#include "webview2/base/utf16.h"

namespace webview2 {
namespace {

// Neither colour may be pure black: DrawBadge takes a pixel with zero RGB as undrawn and leaves it
// transparent.
constexpr COLORREF kBadgeColour = RGB(0xC4, 0x2B, 0x1C);
constexpr COLORREF kLabelColour = RGB(0xFF, 0xFF, 0xFF);

// The overlay: a filled circle, the label inside it in white, drawn with
// GDI on a 32-bit image whose untouched pixels stay transparent. Null when
// GDI refuses.
HICON DrawBadge(const std::string& label) noexcept {
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  // Points into the bitmap's own memory, so GDI's queued drawing is flushed before the pixels are
  // read, and the pointer dies with the bitmap.
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP colour = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (colour == nullptr || bits == nullptr) return nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old_bitmap = ::SelectObject(dc, colour);
  HBRUSH brush = ::CreateSolidBrush(kBadgeColour);
  HGDIOBJ old_brush = ::SelectObject(dc, brush);
  HGDIOBJ old_pen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  // Without a pen GDI draws one pixel short on the right and bottom, hence the + 1 below; at size
  // 16 a dot covers pixels 4 to 11.
  const int inset = label.empty() ? size / 4 : 0;  // a dot is smaller
  ::Ellipse(dc, inset, inset, size - inset + 1, size - inset + 1);
  if (!label.empty()) {
    HFONT font =
        ::CreateFontW(-(size * 3 / 4), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ old_font = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kLabelColour);
    RECT area{0, 0, size, size};
    const std::wstring text(label.begin(), label.end());  // ASCII digits and "+"
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, old_font);
    ::DeleteObject(font);
  }
  ::GdiFlush();
  // GDI leaves alpha at zero: what it drew is opaque, the rest transparent.
  auto* pixel = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < size * size; ++i) {
    if ((pixel[i] & 0x00FFFFFFu) != 0) pixel[i] |= 0xFF000000u;
  }
  ::SelectObject(dc, old_pen);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_bitmap);
  ::DeleteObject(brush);
  ::DeleteDC(dc);
  HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = colour;
  icon.hbmMask = mask;
  // CreateIconIndirect copies both bitmaps, so they are deleted here either way; the caller owns
  // the icon.
  HICON made = mask != nullptr ? ::CreateIconIndirect(&icon) : nullptr;
  ::DeleteObject(colour);
  if (mask != nullptr) ::DeleteObject(mask);
  return made;
}

}  // namespace

TaskbarBadge::TaskbarBadge(HWND window) noexcept
    : window_(window), button_created_(::RegisterWindowMessageW(L"TaskbarButtonCreated")) {}

TaskbarBadge::~TaskbarBadge() {
  if (icon_ != nullptr) ::DestroyIcon(icon_);
}

void TaskbarBadge::Set(const AppBadge& badge) noexcept {
  badge_ = badge;
  if (icon_ != nullptr) ::DestroyIcon(icon_);
  icon_ = nullptr;
  try {
    if (!badge_.count || *badge_.count != 0) icon_ = DrawBadge(AppBadgeLabel(badge_));
  } catch (...) {
    icon_ = nullptr;
  }
  Apply();
}

void TaskbarBadge::Apply() noexcept {
  // A missing count still shows an overlay; only a count of 0 clears it. When no icon could be
  // drawn, the null handle clears the overlay while asked_ still says one was wanted.
  const bool overlay = !badge_.count || *badge_.count != 0;
  try {
    asked_.overlay = overlay;
    asked_.label = overlay ? AppBadgeLabel(badge_) : std::string();
    asked_.description = overlay ? AppBadgeDescription(badge_) : std::string();
  } catch (...) {
    return;
  }
  ++asked_.times;
  // Tried once only: after a failure taskbar_ stays null and later calls just update asked_.
  if (!taskbar_asked_) {
    taskbar_asked_ = true;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(taskbar_.GetAddressOf()))) ||
        !taskbar_ || FAILED(taskbar_->HrInit())) {
      taskbar_.Reset();
    }
  }
  if (!taskbar_) return;
  const auto description = w32::StringToUtf16(asked_.description);
  taskbar_->SetOverlayIcon(window_, overlay ? icon_ : nullptr,
                           description ? reinterpret_cast<const wchar_t*>(description->c_str()) : L"");
}

// A failed registration leaves button_created_ at 0, which is also WM_NULL, so 0 must not match;
// before the first Set there is nothing to repeat.
void TaskbarBadge::HandleMessage(UINT message) noexcept {
  // A new Explorer's button has no overlay: it gets the last one again.
  if (message == button_created_ && button_created_ != 0 && asked_.times > 0) Apply();
}

}  // namespace webview2
