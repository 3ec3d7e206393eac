# Pipes the fixture through tarnwick-policy and compares its answers with the
# expected ones, byte for byte. @A@ and @S@ in the fixture stand for the hosts.
# -D TOOL=<program> INPUT=<fixture> EXPECTED=<answers> APP_HOST= SIGNIN_HOST= WORK=<dir>
# [EMULATOR=<runner for a cross-built tool>]
foreach(var TOOL INPUT EXPECTED APP_HOST SIGNIN_HOST WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_tool_test.cmake: ${var} is not set")
  endif()
endforeach()

# file(READ) in text mode drops carriage returns, so the fixture is read as hex
# and rebuilt byte by byte.
file(READ "${INPUT}" input_hex HEX)
string(LENGTH "${input_hex}" hex_length)
set(input "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${input_hex}" ${offset} 2 byte_hex)
  math(EXPR byte "0x${byte_hex}")
  if(byte EQUAL 0 OR byte GREATER 127)
    message(FATAL_ERROR "run_tool_test.cmake: the fixture may hold only ASCII bytes other than NUL")
  endif()
  string(ASCII ${byte} char)
  string(APPEND input "${char}")
  math(EXPR offset "${offset} + 2")
endwhile()
string(REPLACE "@A@" "${APP_HOST}" input "${input}")
string(REPLACE "@S@" "${SIGNIN_HOST}" input "${input}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/tool_input.txt" "${input}")

execute_process(
  COMMAND ${EMULATOR} "${TOOL}"
  INPUT_FILE "${WORK}/tool_input.txt"
  OUTPUT_FILE "${WORK}/tool_output.txt"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarnwick-policy exited with ${status}: ${errors}")
endif()

file(READ "${WORK}/tool_output.txt" output HEX)
file(READ "${EXPECTED}" expected HEX)
if(NOT output STREQUAL expected)
  file(READ "${WORK}/tool_output.txt" shown)
  message(FATAL_ERROR "tarnwick-policy answered (hex ${output}):\n${shown}\nexpected (hex ${expected})")
endif()
message(STATUS "tarnwick-policy answered every line as expected")
