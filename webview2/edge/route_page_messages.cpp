// Messages the page posts: the app's own documents reach the host's bridge,
// and what reaches it is echoed back to the page.

#include "webview2/bridge/msgcb.h"
#include "webview2/bridge/web_message.h"
#include "webview2/edge/route.h"

namespace webview2::edge {
namespace {

// What the page bridge posts: its token, then a call message.
constexpr std::size_t kLongestRead = kPageTokenLength + kMaxMessageBytes;

HRESULT MessageReceived(Chromium& chromium, ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
  // A frame of another site inside an allowed page must not speak to the
  // host, nor to the page's listeners in the host's name; nor may the
  // program's own page (its one message is its route's).
  if (chromium.OwnContentShown()) return S_OK;
  if (!FromOwnPage(chromium.Options(), args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source)) return S_OK;
  // The JSON form, so that a NUL inside the message cannot end it early. A
  // message that is not a string is the empty text; one longer than the
  // bridge reads is read only that far, and refused there.
  wchar_t* json = nullptr;
  args->get_WebMessageAsJson(&json);
  const CoTaskString owned(json);
  const WebMessageText message = readWebMessageJson(reinterpret_cast<const char16_t*>(json), kLongestRead);
  chromium.Host().PageMessage(message.text);
  // What the page handed the bridge, whole: without the token, which the
  // page's listeners have no use for.
  if (message.isString && !message.cut && sender != nullptr) {
    sender->PostWebMessageAsJson(reinterpret_cast<wchar_t*>(dropPageToken(reinterpret_cast<char16_t*>(json))));
  }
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
