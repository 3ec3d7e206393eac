# Compiles bind_refused.cpp with REFUSE=0 (must compile) and each refused case
# (must fail with its own message).
# -D COMPILER=<c++ compiler> SOURCE=<bind_refused.cpp> INCLUDES=<dir;dir>
set(messages
  "Bind needs a callable with one fixed signature"
  "Bind: only the last parameter may be a Variadic tail"
  "Bind: a parameter type cannot be decoded from JSON"
  "Bind: the result type cannot be written as JSON"
  "Bind: unexpected number of return values"
  "Bind: second return value must be an error"
  "Bind: a parameter cannot be a pointer")
set(flags -std=c++20 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()
set(failures "")
set(case 0)
foreach(expected IN ITEMS "" ${messages})
  execute_process(COMMAND ${COMPILER} ${flags} -DREFUSE=${case} ${SOURCE}
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE output)
  if(case EQUAL 0)
    if(NOT status EQUAL 0)
      string(APPEND failures "the accepted shapes did not compile:\n${errors}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "case ${case} compiled; expected: ${expected}\n")
  else()
    string(FIND "${errors}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "case ${case} failed without \"${expected}\":\n${errors}\n")
    endif()
  endif()
  math(EXPR case "${case} + 1")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every refused shape is refused with its message")
