// A stand-in for the system's taskbar list (CLSID_TaskbarList), registered
// in the test's Wine prefix for as long as a row needs it: Wine's own answers
// S_OK and does nothing, so a test reads here what the program asked of it.
// Every SetOverlayIcon call is appended to the file named by
// TARNWICK_TASKBAR_RECORD as one JSON line: the window, whether an icon was
// given and its size, and the description. Test code, never shipped.

#include <windows.h>

#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return std::string();
  // A length of -1 makes the count include the terminating zero, so "né" measures 4 bytes: one for
  // n, two for é and one for the zero.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // Leaves the terminator out of the string's length, 3 for the 4 bytes of "né"; the second call
  // then writes its zero onto the string's own end marker. A failed measurement gives size 0 and
  // an empty string.
  std::string out(static_cast<std::size_t>(size > 1 ? size - 1 : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The description as a JSON string: the product writes plain words, but a
// quote or a control character must not break the line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // JSON requires a backslash before both characters; everything else from 0x20 up passes
    // through unchanged, UTF-8 bytes included.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Turns one call into one line of the record file. Without the variable, or when the file can't be
// opened, it returns quietly, so the calling program sees no difference.
void Record(HWND window, HICON icon, const wchar_t* description) {
  wchar_t path[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"TARNWICK_TASKBAR_RECORD", path, MAX_PATH) == 0) return;
  int width = 0;
  int height = 0;
  ICONINFO info{};
  // An icon that can't be examined is still recorded as given, with width and height 0; "icon"
  // depends on the handle alone.
  if (icon != nullptr && ::GetIconInfo(icon, &info)) {
    BITMAP bitmap{};
    // A black-and-white icon has no colour bitmap, so its mask is measured instead.
    if (::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap)) {
      width = bitmap.bmWidth;
      height = bitmap.bmHeight;
    }
    // GetIconInfo makes new bitmaps that belong to the caller; without these deletions each
    // recorded icon would leak GDI handles.
    if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  }
  // Opened for appending and closed again within the call, so a line is in the file by the time
  // SetOverlayIcon returns and earlier lines are kept.
  FILE* out = _wfopen(path, L"a");
  if (out == nullptr) return;
  std::fprintf(out, "{\"window\":%llu,\"icon\":%s,\"width\":%d,\"height\":%d,\"description\":%s}\n",
               static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), icon != nullptr ? "true" : "false",
               width, height, Quoted(Utf8(description)).c_str());
  std::fclose(out);
}

// Answers the whole ITaskbarList3 interface, so a caller's other taskbar calls succeed without
// effect and SetOverlayIcon alone leaves a trace. Instances live on the heap and are governed by
// their reference count.
class TaskbarList final : public ITaskbarList3 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // The older interfaces are bases of ITaskbarList3 in a single chain, so one pointer serves the
    // four identifiers.
    if (iid == IID_IUnknown || iid == IID_ITaskbarList || iid == IID_ITaskbarList2 || iid == IID_ITaskbarList3) {
      *out = static_cast<ITaskbarList3*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ can't be read once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND window, HICON icon, LPCWSTR description) override {
    Record(window, icon, description);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }

 private:
  // Private, so code outside the class can't delete an instance or put one on the stack; the last
  // Release is what destroys it.
  ~TaskbarList() = default;
  // Starts at 1, the reference held by CreateInstance while it queries for the requested
  // interface.
  std::atomic<ULONG> refs_{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A static object: its count does not matter.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Aggregation would need an inner IUnknown that defers to the outer object, which TaskbarList
    // doesn't have.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* list = new (std::nothrow) TaskbarList();
    if (list == nullptr) return E_OUTOFMEMORY;
    // On success the count goes from 1 to 2 and the Release below brings it to 1, the caller's own
    // reference. For an unsupported interface it goes from 1 to 0, so the object is freed and the
    // error returned with a null pointer.
    const HRESULT hr = list->QueryInterface(iid, out);
    list->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" {

// COM's way into the DLL: it asks here for the class's factory, then has the factory create the
// taskbar list. Any other class is refused with the output already set to null.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_TaskbarList) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

// Keeps the DLL loaded once COM has it. No count of live objects is kept here, so there is nothing
// to tell when its code and the static factory are no longer in use.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}

}  // extern "C"
