# Staying current. The record's address (empty turns updates off; by default on
# the app's host, so it follows TARNWICK_APP_HOST unless given), the public key
# that signs records (a PEM file; none turns updates off: a public key is no
# secret, its private half never enters the build) and the signer a downloaded
# installer must carry (its certificate's subject or SHA-1 thumbprint; empty:
# any signature Windows trusts).
if(NOT DEFINED TARNWICK_UPDATE_URL)
  set(TARNWICK_UPDATE_URL "https://${TARNWICK_APP_HOST}/desktop/windows/update.json")
endif()
set(TARNWICK_UPDATE_PUBLIC_KEY "" CACHE FILEPATH
    "PEM file with the ECDSA P-256 public key that signs update records (none: updates off)")
set(TARNWICK_UPDATE_SIGNER "" CACHE STRING
    "Subject or SHA-1 thumbprint of the certificate that signs the installer (empty: any trusted signature)")

if(NOT TARNWICK_UPDATE_URL STREQUAL "")
  if(NOT TARNWICK_UPDATE_URL MATCHES "^https://([a-z0-9.-]+)/[!-~]*$")
    message(FATAL_ERROR "TARNWICK_UPDATE_URL must be an https:// address on a lower-case host name, "
                        "with a path and no port or user: \"${TARNWICK_UPDATE_URL}\"")
  endif()
  tarnwick_check_host_name(TARNWICK_UPDATE_URL "${CMAKE_MATCH_1}")
endif()

set(TARNWICK_UPDATE_KEY_HEX "")
if(TARNWICK_UPDATE_PUBLIC_KEY)
  execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/update_key.py ${TARNWICK_UPDATE_PUBLIC_KEY}
                  OUTPUT_VARIABLE TARNWICK_UPDATE_KEY_HEX ERROR_VARIABLE key_error RESULT_VARIABLE key_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT key_result EQUAL 0)
    message(FATAL_ERROR "TARNWICK_UPDATE_PUBLIC_KEY: ${key_error}")
  endif()
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," TARNWICK_UPDATE_KEY_BYTES "${TARNWICK_UPDATE_KEY_HEX}")
if(TARNWICK_UPDATE_KEY_HEX STREQUAL "" OR TARNWICK_UPDATE_URL STREQUAL "")
  set(TARNWICK_UPDATES_ON false)
else()
  set(TARNWICK_UPDATES_ON true)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/tarnwick/update_settings.h @ONLY)
