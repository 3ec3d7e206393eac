#pragma once

// One route of the runtime's events: what a browser behaviour registers with
// each new browser, in a unit of its own (route_*.cpp), listed once in
// routes.cpp. A route creates its handlers where it registers them and owns
// the registrations, which are removed when the route goes with its browser.

#include <memory>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "webview2/edge/chromium.h"
#include "webview2/edge/event_registration.h"
#include "webview2/edge/handler.h"

namespace webview2::edge {

// What a route sees of the browser it is registered with.
struct RouteSite {
  Chromium& chromium;
  const ComPtr<ICoreWebView2>& webview;
  const ComPtr<ICoreWebView2Controller>& controller;
  // How a handler finds the Chromium: empty once it has gone.
  std::shared_ptr<Chromium*> link;
};

class Route {
 public:
  Route() = default;
  Route(Route&&) noexcept = default;
  Route& operator=(Route&&) noexcept = default;

  // Registers `on_event(Chromium&, sender, args)` with `source`'s event,
  // through a handler object answering to `handler_iid` (the header's IID_
  // constant of the handler interface). It runs while the Chromium lives and
  // has not failed; after a failure `on_failure(args)` runs instead, when
  // given, and the event is otherwise left to the runtime. A refusal is
  // logged, and the browser then goes on without that event, as it would
  // without the handler.
  template <typename Source, typename HandlerInterface, typename OnEvent, typename OnFailure = std::nullptr_t>
  void On(const RouteSite& site, const ComPtr<Source>& source,
          HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
          HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const IID& handler_iid,
          const char* event, OnEvent on_event, OnFailure on_failure = nullptr) {
    const ComPtr<HandlerInterface> handler = MakeHandler<HandlerInterface>(
        handler_iid, [link = site.link, on_event, on_failure](auto sender, auto args) noexcept -> HRESULT {
          Chromium* target = *link;
          if (target != nullptr && target->CurrentState() != Chromium::State::Failed) {
            return on_event(*target, sender, args);
          }
          if constexpr (!std::is_same_v<OnFailure, std::nullptr_t>) on_failure(args);
          return S_OK;
        });
    if (handler) Register(registrations_, source, add, remove, handler, event);
  }

  // Whether the runtime took every handler the route asked for.
  bool Registered(std::size_t count) const noexcept { return registrations_.size() == count; }

  // The browser's process has exited and dropped the handlers itself.
  void Forget() noexcept {
    for (EventRegistration& registration : registrations_) registration.Forget();
  }

 private:
  std::vector<EventRegistration> registrations_;
};

// A route's maker: registers what the options ask for with a new browser; a
// route whose option is not set registers nothing.
using RouteMaker = Route (*)(const RouteSite& site);

// Every route, registered with a new browser in the order the list gives.
std::vector<Route> RegisterRoutes(const RouteSite& site);

// Runs the embedder's URL predicate; one that throws refuses (logged).
bool Allows(const UrlPredicate& predicate, std::string_view uri) noexcept;

// The predicate that says which pages are the app's own (those that may
// message the host and get the permissions granted to the app); null when
// every page is.
const UrlPredicate* OwnPages(const HostOptions& options) noexcept;

// Whether the page that raised `args` is one of the app's own; its address is
// read only when there is a predicate to ask, and one that cannot be read is
// not.
template <typename Args>
bool FromOwnPage(const HostOptions& options, Args* args, HRESULT (STDMETHODCALLTYPE Args::*get_uri)(LPWSTR*)) {
  const UrlPredicate* own = OwnPages(options);
  if (own == nullptr) return true;
  const Result<std::string> uri = GetString(args, get_uri);
  return !uri.err && Allows(*own, uri.value);
}

}  // namespace webview2::edge
