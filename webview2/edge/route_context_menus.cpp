// Right-click editing outside debug mode: the runtime's context menus go on
// once a filter is in place that keeps only the items that edit text.

#include <string>

#include "webview2/base/log.h"
#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

// Names as Microsoft documents ICoreWebView2ContextMenuItem's Name: the
// item's English label in lower camel case ("Paste as plain text" gives
// "pasteAsPlainText"), spelling suggestions "spellCheck". The header carries
// no list, so where the runtime's name is in doubt both spellings are kept
// ("pasteAndMatchStyle" is Chromium's own). An item named otherwise, or one
// whose name cannot be read, is dropped: a name that is wrong here loses an
// item and never lets one in.
bool IsEditingMenuItem(std::string_view name) noexcept {
  constexpr std::string_view kKept[] = {"cut",  "copy", "paste", "pasteAsPlainText", "pasteAndMatchStyle", "selectAll",
                                        "undo", "redo", "emoji", "spellCheck"};
  for (std::string_view kept : kKept) {
    if (name == kept) return true;
  }
  return false;
}

// Whether the item stays: an editing item, and a submenu only with editing
// children left in it. Errors are values of the walk (a menu that cannot be
// read or changed is not shown at all).
Result<bool> KeepItem(ICoreWebView2ContextMenuItem* item);

// Removes what is not for editing from `items`; the number of items left.
Result<UINT32> FilterMenu(ICoreWebView2ContextMenuItemCollection* items) {
  const Result<UINT32> count = GetValue(items, &ICoreWebView2ContextMenuItemCollection::get_Count);
  if (count.err) return count;
  UINT32 kept = 0;
  // From the end: a removal leaves the indices still to visit where they were.
  for (UINT32 index = count.value; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    bool keep = false;
    if (SUCCEEDED(items->GetValueAtIndex(index, item.ReleaseAndGetAddressOf())) && item) {
      const Result<bool> judged = KeepItem(item.Get());
      if (judged.err) return {0, judged.err};
      keep = judged.value;
    }
    if (keep) {
      ++kept;
    } else if (Error err = Check(items->RemoveValueAtIndex(index))) {
      return {0, err};
    }
  }
  return {kept, Error()};
}

Result<bool> KeepItem(ICoreWebView2ContextMenuItem* item) {
  const Result<std::string> name = GetString(item, &ICoreWebView2ContextMenuItem::get_Name);
  if (name.err || !IsEditingMenuItem(name.value)) return {false, Error()};
  const Result<COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND> kind = GetValue(item, &ICoreWebView2ContextMenuItem::get_Kind);
  // An item whose kind cannot be told may be a submenu of anything.
  if (kind.err) return {false, Error()};
  if (kind.value != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) return {true, Error()};
  const Result<ComPtr<ICoreWebView2ContextMenuItemCollection>> children =
      GetInterface(item, &ICoreWebView2ContextMenuItem::get_Children);
  if (children.err) return {false, Error()};
  const Result<UINT32> left = FilterMenu(children.value.Get());
  if (left.err) return {false, left.err};
  return {left.value > 0, Error()};
}

HRESULT ContextMenuRequested(Chromium&, ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
  const Result<ComPtr<ICoreWebView2ContextMenuItemCollection>> items =
      GetInterface(args, &ICoreWebView2ContextMenuRequestedEventArgs::get_MenuItems);
  const Result<UINT32> kept = items.err ? Result<UINT32>{0, items.err} : FilterMenu(items.value.Get());
  // Whatever cannot be filtered is not shown: no menu beats an unfiltered
  // one; and with nothing left to offer, no empty menu.
  if (kept.err || kept.value == 0) args->put_Handled(TRUE);
  return S_OK;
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
  route.On(site, webview11, &ICoreWebView2_11::add_ContextMenuRequested, &ICoreWebView2_11::remove_ContextMenuRequested,
           IID_ICoreWebView2ContextMenuRequestedEventHandler, "ContextMenuRequested", &ContextMenuRequested);
  if (route.Refusal()) return route;
  const Result<ComPtr<ICoreWebView2Settings>> settings = site.chromium.GetSettings();
  Error err = settings.err ? settings.err : Check(settings.value->put_AreDefaultContextMenusEnabled(TRUE));
  if (err) log::Println("Warning: the browser's context menus stay off: " + err.message());
  return route;
}

}  // namespace webview2::edge
