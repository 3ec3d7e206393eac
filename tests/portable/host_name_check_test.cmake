# Runs the configure-time host name check over good and bad values, each in a
# child cmake, and fails when a verdict or the message is wrong.
#   cmake -DCHECK=<HostNameCheck.cmake> -P host_name_check_test.cmake
set(good "app.tarnwick.example" "x" "a-b.c0.example" "0a.example")
string(REPEAT "a" 63 label63)
string(REPEAT "a" 64 label64)
list(APPEND good "${label63}.example")
set(bad "App.tarnwick.example" "app.tarnwick.example." ".example" "a..b" "-a.example" "a-.example"
        "https://app.example" "app.example:443" "app example" "app_x.example" "app.tarnwick.example/" "${label64}.example"
        "xn--t-öa.example")
set(failures 0)
foreach(value IN LISTS good bad)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/host_name_case.cmake
       "include(\"${CHECK}\")\ntarnwick_check_host_name(TARNWICK_APP_HOST \"${value}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_BINARY_DIR}/host_name_case.cmake
                  RESULT_VARIABLE result ERROR_VARIABLE message)
  string(REGEX REPLACE "[ \t\r\n]+" " " message "${message}")
  list(FIND good "${value}" is_good)
  if(is_good GREATER -1 AND NOT result EQUAL 0)
    message(SEND_ERROR "\"${value}\" was refused: ${message}")
    math(EXPR failures "${failures} + 1")
  elseif(is_good EQUAL -1)
    if(result EQUAL 0)
      message(SEND_ERROR "\"${value}\" was accepted")
      math(EXPR failures "${failures} + 1")
    elseif(NOT message MATCHES "TARNWICK_APP_HOST is \"" OR NOT message MATCHES "lower-case DNS host name|is longer than 63 characters")
      message(SEND_ERROR "unclear message for \"${value}\": ${message}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} host name cases failed")
endif()
