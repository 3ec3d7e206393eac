// The runtime's events as the host and the shell's policy see them.

#include <exception>
#include <string>

#include "webview2/edge/chromium.h"
#include "webview2/log.h"
#include "webview2/w32/utf16.h"

namespace webview2::edge {

bool Chromium::Allows(const std::function<bool(std::string_view)>& predicate, std::string_view uri) noexcept {
  try {
    return predicate(uri);
  } catch (const std::exception& e) {
    log::Println(std::string("Warning: a navigation rule failed and refused: ") + e.what());
  } catch (...) {
    log::Println("Warning: a navigation rule failed and refused");
  }
  return false;
}

bool Chromium::IsOwnOrigin(const Result<std::string>& uri) const {
  if (!NavigationAllowedCallback) return true;
  return !uri.err && Allows(NavigationAllowedCallback, uri.value);
}

void Chromium::RememberAllowed(std::string_view uri) {
  std::optional<std::u16string> text = w32::StringToUtf16(uri);
  if (text) lastAllowedUrl = std::wstring(text->begin(), text->end());
}

HRESULT Chromium::NavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) noexcept {
  // Without a predicate the arguments are not read at all, so there is no
  // page to remember for a browser that replaces a failed one.
  if (!NavigationAllowedCallback) {
    ++document;
    return S_OK;
  }
  const Result<std::string> uri = GetString(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  if (uri.err || !Allows(NavigationAllowedCallback, uri.value)) {
    args->put_Cancel(TRUE);
    if (uri.err || !RefusedByUserCallback) return S_OK;
    // A flag that cannot be read counts as a script's navigation, or a redirect.
    const Result<BOOL> user = GetValue(args, &ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated);
    if (user.err || !user.value) return S_OK;
    const Result<BOOL> redirect = GetValue(args, &ICoreWebView2NavigationStartingEventArgs::get_IsRedirected);
    if (!redirect.err && !redirect.value) ReportRefusedByUser(uri.value);
    return S_OK;
  }
  // The document that made earlier calls is leaving: their replies go nowhere.
  ++document;
  RememberAllowed(uri.value);
  return S_OK;
}

HRESULT Chromium::NewWindowRequested(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) noexcept {
  const Result<std::string> uri = GetString(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
  if (!uri.err && NewWindowAllowedCallback && Allows(NewWindowAllowedCallback, uri.value)) return S_OK;
  args->put_Handled(TRUE);
  if (uri.err || !RefusedByUserCallback) return S_OK;
  const Result<BOOL> user = GetValue(args, &ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated);
  if (!user.err && user.value) ReportRefusedByUser(uri.value);
  return S_OK;
}

void Chromium::ReportRefusedByUser(const std::string& uri) noexcept {
  if (!RefusedByUserCallback) return;
  // When the work cannot be posted (or copied) the request just stays refused.
  try {
    posted.Post([link = link_, uri] {
      Chromium* target = link->target;
      if (target != nullptr && target->RefusedByUserCallback) target->RefusedByUserCallback(uri);
    });
  } catch (...) {
  }
}

HRESULT Chromium::MessageReceived(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) noexcept {
  wchar_t* units = nullptr;
  // A message that is not a string leaves the cell null: the empty text.
  args->TryGetWebMessageAsString(&units);
  const CoTaskString owned(units);
  // Only the app's own documents reach the bridge, and only what reaches it
  // is echoed: a frame of another site inside an allowed page must not speak
  // to the page's listeners in the host's name.
  const bool own =
      !NavigationAllowedCallback || IsOwnOrigin(GetString(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source));
  if (!own) return S_OK;
  if (MessageCallback) MessageCallback(ToUtf8(units));
  // With no string there is nothing to echo.
  if (units != nullptr && sender != nullptr) sender->PostWebMessageAsString(units);
  return S_OK;
}

HRESULT Chromium::PermissionRequested(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) noexcept {
  const COREWEBVIEW2_PERMISSION_KIND kind =
      GetValue(args, &ICoreWebView2PermissionRequestedEventArgs::get_PermissionKind).value;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  // Presets are for the app's own origins; any other gets the runtime's
  // usual handling (state default).
  const bool own =
      !NavigationAllowedCallback || IsOwnOrigin(GetString(args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri));
  if (own) {
    if (globalPermission) {
      state = *globalPermission;
    } else if (auto found = permissions.find(kind); found != permissions.end()) {
      state = found->second;
    }
  }
  args->put_State(state);
  return S_OK;
}

HRESULT Chromium::WebResourceRequested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept {
  const Result<ComPtr<ICoreWebView2WebResourceRequest>> request =
      GetInterface(args, &ICoreWebView2WebResourceRequestedEventArgs::get_Request);
  if (request.err) {
    Fail(request.err);
    return S_OK;
  }
  if (WebResourceRequestedCallback) WebResourceRequestedCallback(request.value.Get(), args);
  return S_OK;
}

HRESULT Chromium::AcceleratorKeyPressed(ICoreWebView2Controller*,
                                        ICoreWebView2AcceleratorKeyPressedEventArgs* args) noexcept {
  if (!AcceleratorKeyCallback) return S_OK;
  const COREWEBVIEW2_KEY_EVENT_KIND kind =
      GetValue(args, &ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventKind).value;
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
    args->put_Handled(FALSE);
    return S_OK;
  }
  const UINT key = GetValue(args, &ICoreWebView2AcceleratorKeyPressedEventArgs::get_VirtualKey).value;
  const COREWEBVIEW2_PHYSICAL_KEY_STATUS status =
      GetValue(args, &ICoreWebView2AcceleratorKeyPressedEventArgs::get_PhysicalKeyStatus).value;
  // An auto-repeat: the first press was already decided.
  if (status.WasKeyDown) {
    args->put_Handled(FALSE);
    return S_OK;
  }
  args->put_Handled(AcceleratorKeyCallback(key) ? TRUE : FALSE);
  return S_OK;
}

// Names as Microsoft documents ICoreWebView2ContextMenuItem's Name (the
// header carries none): an item named otherwise, or one whose name cannot
// be read, is dropped, so a name that is wrong here loses an item and never
// lets one in. Spelling suggestions come with "spellCheck"; paste as plain
// text is "pasteAndMatchStyle".
bool Chromium::IsEditingMenuItem(std::string_view name) noexcept {
  constexpr std::string_view kKept[] = {"cut",  "copy", "paste", "pasteAndMatchStyle", "selectAll",
                                        "undo", "redo", "emoji", "spellCheck"};
  for (std::string_view kept : kKept) {
    if (name == kept) return true;
  }
  return false;
}

HRESULT Chromium::ContextMenuRequested(ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) noexcept {
  // Whatever cannot be filtered is not shown: no menu beats an unfiltered one.
  const auto no_menu = [args] {
    args->put_Handled(TRUE);
    return S_OK;
  };
  const Result<ComPtr<ICoreWebView2ContextMenuItemCollection>> items =
      GetInterface(args, &ICoreWebView2ContextMenuRequestedEventArgs::get_MenuItems);
  if (items.err) return no_menu();
  const Result<UINT32> count = GetValue(items.value.Get(), &ICoreWebView2ContextMenuItemCollection::get_Count);
  if (count.err) return no_menu();
  UINT32 kept = 0;
  // From the end: a removal leaves the indices still to visit where they were.
  for (UINT32 index = count.value; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    bool keep = false;
    if (SUCCEEDED(items.value->GetValueAtIndex(index, item.ReleaseAndGetAddressOf())) && item) {
      const Result<std::string> name = GetString(item.Get(), &ICoreWebView2ContextMenuItem::get_Name);
      keep = !name.err && IsEditingMenuItem(name.value);
    }
    if (keep) {
      ++kept;
    } else if (FAILED(items.value->RemoveValueAtIndex(index))) {
      return no_menu();
    }
  }
  // Nothing left to offer: no empty menu.
  return kept == 0 ? no_menu() : S_OK;
}

HRESULT Chromium::NavigationCompleted(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) noexcept {
  if (NavigationCompletedCallback) NavigationCompletedCallback(sender, args);
  return S_OK;
}

}  // namespace webview2::edge
