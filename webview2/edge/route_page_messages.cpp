// Messages the page posts: the app's own documents reach the host's bridge,
// and what reaches it is echoed back to the page.

#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

HRESULT MessageReceived(Chromium& chromium, ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
  wchar_t* units = nullptr;
  // A message that is not a string leaves the cell null: the empty text.
  args->TryGetWebMessageAsString(&units);
  const CoTaskString owned(units);
  // A frame of another site inside an allowed page must not speak to the
  // host, nor to the page's listeners in the host's name; nor may the
  // program's own page (its one message is its route's).
  if (chromium.OwnContentShown()) return S_OK;
  if (!FromOwnPage(chromium.Options(), args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source)) return S_OK;
  chromium.Host().PageMessage(ToUtf8(units));
  // With no string there is nothing to echo.
  if (units != nullptr && sender != nullptr) sender->PostWebMessageAsString(units);
  return S_OK;
}

}  // namespace

Route PageMessagesRoute(const RouteSite& site) {
  Route route(Route::Need::Confines);
  if (!site.chromium.Host().PageMessage) return route;
  route.On(site, site.webview, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
           IID_ICoreWebView2WebMessageReceivedEventHandler, "WebMessageReceived", &MessageReceived);
  return route;
}

}  // namespace webview2::edge
