# The host object, its window, window procedure, loop and dispatch.
add_library(webview2_host STATIC
  browser.h host.h webview.h
  dispatch.cpp
  msgcb_host.cpp
  monitor.cpp monitor.h
  webview.cpp
  window_registry.cpp window_registry.h
  wndproc.cpp)
target_link_libraries(webview2_host PUBLIC webview2_w32 webview2_bridge PRIVATE tarnwick_warnings)
