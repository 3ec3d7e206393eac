#pragma once

// One route of the runtime's events: what a browser behaviour registers with
// each new browser, in a unit of its own (route_*.cpp), listed once in
// routes.cpp. A route creates its handlers where it registers them and owns
// the registrations, which are removed when the route goes with its browser.

#include <memory>
#include <string>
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

  // Registers `on_event(Chromium&, sender, args)` with `source`'s event. It
  // runs while the Chromium lives and has not failed; otherwise the event is
  // left to the runtime. A refusal is logged, and the browser then goes on
  // without that event, as it would without the handler.
  template <typename Source, typename HandlerInterface, typename OnEvent>
  void On(const RouteSite& site, const ComPtr<Source>& source,
          HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
          HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const char* event,
          OnEvent on_event) {
    const ComPtr<HandlerInterface> handler =
        MakeHandler<HandlerInterface>([link = site.link, on_event](auto sender, auto args) noexcept -> HRESULT {
          Chromium* target = *link;
          if (target == nullptr || target->CurrentState() == Chromium::State::Failed) return S_OK;
          return on_event(*target, sender, args);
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
