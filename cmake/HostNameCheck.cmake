# Lower-case DNS host name: dot-separated labels of a-z, 0-9 and inner hyphens,
# each 1 to 63 characters, 253 characters at most, no trailing dot.
function(tarnwick_check_host_name setting value)
  string(LENGTH "${value}" length)
  set(label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
  if(length EQUAL 0 OR length GREATER 253
     OR NOT value MATCHES "^${label}(\\.${label})*$")
    message(FATAL_ERROR
      "${setting} is \"${value}\": it must be a lower-case DNS host name "
      "(labels of a-z, 0-9 and inner hyphens, separated by single dots, no port, "
      "no scheme, no trailing dot), for example app.example.com")
  endif()
  string(REPLACE "." ";" labels "${value}")
  foreach(part IN LISTS labels)
    string(LENGTH "${part}" part_length)
    if(part_length GREATER 63)
      message(FATAL_ERROR "${setting} is \"${value}\": the label \"${part}\" is longer than 63 characters")
    endif()
  endforeach()
endfunction()

