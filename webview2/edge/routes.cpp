// The list of routes, and what several of them share.

#include <exception>
#include <string>

#include "webview2/base/log.h"
#include "webview2/edge/route.h"

namespace webview2::edge {

// Each route is defined in its own route_*.cpp. The order is the order in
// which a new browser gets them: the page's messages and permissions before
// the first navigation can raise them, the context menu filter last, since
// it switches the menus on once it is in place.
#define TARNWICK_ROUTES(ROUTE) \
  ROUTE(PageMessagesRoute)     \
  ROUTE(PermissionsRoute)      \
  ROUTE(NavigationRoute)       \
  ROUTE(OfflineRoute)          \
  ROUTE(ProcessFailuresRoute)  \
  ROUTE(ZoomRoute)             \
  ROUTE(FullScreenRoute)       \
  ROUTE(NotificationsRoute)    \
  ROUTE(ContextMenusRoute)     \
  /* a new route: one line above */

#define TARNWICK_DECLARE_ROUTE(maker) Route maker(const RouteSite& site);
TARNWICK_ROUTES(TARNWICK_DECLARE_ROUTE)
#undef TARNWICK_DECLARE_ROUTE

namespace {

constexpr char kNotConfined[] = "The browser could not be confined: ";

// Made before anything can run short of memory: the error that ends a
// browser whose routes could not be registered, when there is no memory left
// to say more.
const Error kRoutesThrew(std::string(kNotConfined) + "its routes could not be registered");

// The same for a handler that a route did not get.
const Error kHandlerMissing("a handler could not be registered");

Error RoutesThrew(const char* reason) noexcept {
  try {
    return Error(std::string(kNotConfined) + "its routes could not be registered: " + reason);
  } catch (...) {
    return kRoutesThrew;
  }
}

}  // namespace

Result<std::vector<Route>> RegisterRoutes(const RouteSite& site) noexcept {
#define TARNWICK_ROUTE_ENTRY(maker) &maker,
  static constexpr RouteMaker kRoutes[] = {TARNWICK_ROUTES(TARNWICK_ROUTE_ENTRY)};
#undef TARNWICK_ROUTE_ENTRY
  try {
    std::vector<Route> routes;
    routes.reserve(std::size(kRoutes));
    for (RouteMaker make : kRoutes) {
      Route route = make(site);
      // Those registered so far are removed as `routes` goes.
      if (route.Confines() && route.Refusal()) return {{}, route.Refusal().Prefixed(kNotConfined)};
      routes.push_back(std::move(route));
    }
    return {std::move(routes), Error()};
  } catch (const std::exception& e) {
    return {{}, RoutesThrew(e.what())};
  } catch (...) {
    return {{}, RoutesThrew("an unknown exception")};
  }
}

void Route::Refuse(const char* event, bool made, HRESULT added) noexcept {
  Error refused = kHandlerMissing;
  try {
    refused = made ? Check(added).Prefixed(std::string("the browser refused a handler for ") + event + ": ")
                   : Error(std::string("no handler for ") + event + " could be made");
    // The browser fails with it (RegisterRoutes): said once, there.
    if (!Confines()) log::Println("Warning: " + refused.message());
  } catch (...) {
    // Short of memory: the refusal stands without its details.
  }
  if (!refusal_) refusal_ = std::move(refused);
}

void LogRefused(const char* what, const char* reason) noexcept {
  try {
    std::string line = std::string("Warning: ") + what + " failed and refused";
    if (reason != nullptr) line.append(": ").append(reason);
    log::Println(line);
  } catch (...) {
    // Nothing left to report with.
  }
}

const UrlPredicate* OwnPages(const HostOptions& options) noexcept {
  if (options.OwnPages) return &options.OwnPages;
  if (options.NavigationAllowed) return &options.NavigationAllowed;
  return nullptr;
}

}  // namespace webview2::edge
