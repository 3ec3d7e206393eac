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
  ROUTE(ProcessFailuresRoute)  \
  ROUTE(ZoomRoute)             \
  ROUTE(FullScreenRoute)       \
  ROUTE(ContextMenusRoute)     \
  /* a new route: one line above */

#define TARNWICK_DECLARE_ROUTE(maker) Route maker(const RouteSite& site);
TARNWICK_ROUTES(TARNWICK_DECLARE_ROUTE)
#undef TARNWICK_DECLARE_ROUTE

std::vector<Route> RegisterRoutes(const RouteSite& site) {
#define TARNWICK_ROUTE_ENTRY(maker) &maker,
  static constexpr RouteMaker kRoutes[] = {TARNWICK_ROUTES(TARNWICK_ROUTE_ENTRY)};
#undef TARNWICK_ROUTE_ENTRY
  std::vector<Route> routes;
  routes.reserve(std::size(kRoutes));
  for (RouteMaker make : kRoutes) routes.push_back(make(site));
  return routes;
}

bool Allows(const UrlPredicate& predicate, std::string_view uri) noexcept {
  try {
    return predicate(uri);
  } catch (const std::exception& e) {
    log::Println(std::string("Warning: a navigation rule failed and refused: ") + e.what());
  } catch (...) {
    log::Println("Warning: a navigation rule failed and refused");
  }
  return false;
}

const UrlPredicate* OwnPages(const HostOptions& options) noexcept {
  if (options.OwnPages) return &options.OwnPages;
  if (options.NavigationAllowed) return &options.NavigationAllowed;
  return nullptr;
}

}  // namespace webview2::edge
