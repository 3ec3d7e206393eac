# The two hosts the shell keeps the browser on. They are build-time settings: the
# shell reads no configuration at run time.
set(TARNWICK_APP_HOST "app.tarnwick.example" CACHE STRING
    "Host of the web application; the start page is https://<host>/")
set(TARNWICK_SIGNIN_HOST "signin.tarnwick.example" CACHE STRING
    "Host where users sign in")
# The application id Windows groups the taskbar button under and names the
# notifications by; the Start-menu shortcut the installer makes carries it too.
set(TARNWICK_APP_USER_MODEL_ID "Dorvenmoor.Tarnwick" CACHE STRING
    "Explicit application id (Company.Product) of the process and its shortcut")

include(${CMAKE_CURRENT_LIST_DIR}/HostNameCheck.cmake)

tarnwick_check_host_name(TARNWICK_APP_HOST "${TARNWICK_APP_HOST}")
tarnwick_check_host_name(TARNWICK_SIGNIN_HOST "${TARNWICK_SIGNIN_HOST}")
# Windows takes at most 128 characters, no spaces; dotted ASCII words keep it
# safe in the version record, the package's table and a C string alike.
string(LENGTH "${TARNWICK_APP_USER_MODEL_ID}" app_id_length)
if(app_id_length GREATER 128 OR NOT TARNWICK_APP_USER_MODEL_ID MATCHES "^[A-Za-z0-9]+(\\.[A-Za-z0-9]+)+$")
  message(FATAL_ERROR "TARNWICK_APP_USER_MODEL_ID '${TARNWICK_APP_USER_MODEL_ID}' is not dotted words of "
                      "letters and digits (Company.Product), at most 128 characters")
endif()

set(TARNWICK_START_URL "https://${TARNWICK_APP_HOST}/")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/tarnwick/build_settings.h @ONLY)
