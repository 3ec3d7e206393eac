# The host object, its window, window procedure, loop and dispatch.
add_library(webview2_host STATIC webview.cpp webview.h)
target_link_libraries(webview2_host PUBLIC webview2_w32 PRIVATE tarnwick_warnings)
