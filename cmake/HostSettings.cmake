# The two hosts the shell keeps the browser on. They are build-time settings: the
# shell reads no configuration at run time.
set(TARNWICK_APP_HOST "app.tarnwick.example" CACHE STRING
    "Host of the web application; the start page is https://<host>/")
set(TARNWICK_SIGNIN_HOST "signin.tarnwick.example" CACHE STRING
    "Host where users sign in")

include(${CMAKE_CURRENT_LIST_DIR}/HostNameCheck.cmake)

tarnwick_check_host_name(TARNWICK_APP_HOST "${TARNWICK_APP_HOST}")
tarnwick_check_host_name(TARNWICK_SIGNIN_HOST "${TARNWICK_SIGNIN_HOST}")

set(TARNWICK_START_URL "https://${TARNWICK_APP_HOST}/")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/tarnwick/build_settings.h @ONLY)
