// Right-click editing outside debug mode: the runtime's context menus go on
// once a filter is in place that keeps only the items that edit text.

#include <string>

#include "webview2/base/log.h"
#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

// Names as Microsoft documents ICoreWebView2ContextMenuItem's Name (the
// header carries none): an item named otherwise, or one whose name cannot
// be read, is dropped, so a name that is wrong here loses an item and never
// lets one in. Spelling suggestions come with "spellCheck"; paste as plain
// text is "pasteAndMatchStyle".
bool IsEditingMenuItem(std::string_view name) noexcept {
  constexpr std::string_view kKept[] = {"cut",  "copy", "paste", "pasteAndMatchStyle", "selectAll",
                                        "undo", "redo", "emoji", "spellCheck"};
  for (std::string_view kept : kKept) {
    if (name == kept) return true;
  }
  return false;
}

HRESULT ContextMenuRequested(Chromium&, ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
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

}  // namespace

// The filter first, then the menus on; a runtime without the filter, or a
// step that fails, leaves them off (as the settings put them).
Route ContextMenusRoute(const RouteSite& site) {
  Route route;
  const HostOptions& options = site.chromium.Options();
  if (!options.EditingContextMenus || options.DebugMode) return route;
  ComPtr<ICoreWebView2_11> webview11;
  if (FAILED(site.webview.As(&webview11)) || !webview11) return route;
  route.On(site, webview11, &ICoreWebView2_11::add_ContextMenuRequested,
           &ICoreWebView2_11::remove_ContextMenuRequested, "ContextMenuRequested", &ContextMenuRequested);
  if (!route.Registered(1)) return route;
  const Result<ComPtr<ICoreWebView2Settings>> settings = site.chromium.GetSettings();
  Error err = settings.err ? settings.err : Check(settings.value->put_AreDefaultContextMenusEnabled(TRUE));
  if (err) log::Println("Warning: the browser's context menus stay off: " + err.message());
  return route;
}

}  // namespace webview2::edge
