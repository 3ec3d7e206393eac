#pragma once

// One route of the runtime's events: what a browser behaviour registers with
// each new browser, in a unit of its own (route_*.cpp), listed once in
// routes.cpp. A route creates its handlers where it registers them and owns
// the registrations, which are removed when the route goes with its browser.

#include <cstddef>
#include <exception>
#include <memory>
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
  // Whether the browser may go on without the route's handlers. Those that
  // keep the page where it belongs (navigations, new windows, who may speak
  // to the host) may not: without them every navigation would go ahead and
  // the runtime would open unconfined windows of its own.
  enum class Need { Optional, Confines };

  Route() = default;
  explicit Route(Need need) noexcept : need_(need) {}
  Route(Route&&) noexcept = default;
  Route& operator=(Route&&) noexcept = default;

  // Registers `on_event(Chromium&, sender, args)` with `source`'s event,
  // through a handler object answering to `handler_iid` (the header's IID_
  // constant of the handler interface). It runs while the Chromium lives and
  // has not failed; after a failure `on_failure(args)` runs instead, when
  // given, and the event is otherwise left to the runtime. `on_event` that
  // throws is refused the same way (`on_failure`), and the handler object
  // logs it and tells the runtime (handler.h).
  //
  // A handler that cannot be made, or that the runtime refuses, is the
  // route's refusal: an optional route logs it, and the browser goes on
  // without that event, as it would without the handler; a route that
  // confines keeps it, and the browser does not go on (RegisterRoutes).
  template <typename Source, typename HandlerInterface, typename OnEvent, typename OnFailure = std::nullptr_t>
  void On(const RouteSite& site, const ComPtr<Source>& source,
          HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
          HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const IID& handler_iid,
          const char* event, OnEvent on_event, OnFailure on_failure = nullptr) {
    const ComPtr<HandlerInterface> handler = MakeHandler<HandlerInterface>(
        handler_iid, [link = site.link, on_event, on_failure](auto sender, auto args) -> HRESULT {
          Chromium* target = *link;
          if (target == nullptr || target->CurrentState() == Chromium::State::Failed) {
            RefuseEvent(on_failure, args);
            return S_OK;
          }
          try {
            return on_event(*target, sender, args);
          } catch (...) {
            RefuseEvent(on_failure, args);
            throw;
          }
        });
    const HRESULT added = handler ? Register(registrations_, source, add, remove, handler) : E_OUTOFMEMORY;
    if (FAILED(added)) Refuse(event, handler != nullptr, added);
  }

  // The first handler the route asked for and did not get; success when it
  // has them all.
  const Error& Refusal() const noexcept { return refusal_; }
  bool Confines() const noexcept { return need_ == Need::Confines; }

  // The browser's process has exited and dropped the handlers itself.
  void Forget() noexcept {
    for (EventRegistration& registration : registrations_) registration.Forget();
  }

 private:
  template <typename OnFailure, typename Args>
  static void RefuseEvent(const OnFailure& on_failure, Args args) {
    if constexpr (!std::is_same_v<OnFailure, std::nullptr_t>) on_failure(args);
  }
  // Keeps the first refusal: the handler for `event` was not made, or the
  // runtime answered `added` (made) when asked to take it.
  void Refuse(const char* event, bool made, HRESULT added) noexcept;

  Need need_ = Need::Optional;
  std::vector<EventRegistration> registrations_;
  Error refusal_;
};

// A route's maker: registers what the options ask for with a new browser; a
// route whose option is not set registers nothing.
using RouteMaker = Route (*)(const RouteSite& site);

// Every route, registered with a new browser in the order the list gives.
// An error, and no route at all, when a route that confines did not get
// every handler or registering throws: such a browser must show nothing.
Result<std::vector<Route>> RegisterRoutes(const RouteSite& site) noexcept;

// One line: "Warning: <what> failed and refused[: <reason>]".
void LogRefused(const char* what, const char* reason) noexcept;

// Calls the embedder's code (a predicate, a table) and gives its answer; when
// it throws, one line names `what` and `fallback` is the answer.
template <typename Call, typename Fallback>
auto CallEmbedder(const char* what, const Call& call, Fallback fallback) noexcept -> decltype(call()) {
  try {
    return call();
  } catch (const std::exception& e) {
    LogRefused(what, e.what());
  } catch (...) {
    LogRefused(what, nullptr);
  }
  return fallback;
}

// Runs the embedder's URL predicate; one that throws refuses (logged).
inline bool Allows(const UrlPredicate& predicate, std::string_view uri) noexcept {
  return CallEmbedder(
      "a navigation rule", [&] { return predicate(uri); }, false);
}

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
