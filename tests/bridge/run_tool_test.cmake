# Pipes the fixture through tarnwick-bridge and compares its output with the
# expected lines, byte for byte. The fixture holds any bytes (NUL, CR, bytes
# that are not UTF-8), so it is handed to the tool as a file, never as text.
# -D TOOL=<program> INPUT=<fixture> EXPECTED=<answers> WORK=<dir>
# [EMULATOR=<runner for a cross-built tool>]
foreach(var TOOL INPUT EXPECTED WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_tool_test.cmake: ${var} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND ${EMULATOR} "${TOOL}"
  INPUT_FILE "${INPUT}"
  OUTPUT_FILE "${WORK}/tool_output.txt"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarnwick-bridge exited with ${status}: ${errors}")
endif()
file(READ "${WORK}/tool_output.txt" output HEX)
file(READ "${EXPECTED}" expected HEX)
if(NOT output STREQUAL expected)
  file(READ "${WORK}/tool_output.txt" shown)
  message(FATAL_ERROR "tarnwick-bridge answered:\n${shown}\nexpected:\n(see ${EXPECTED})")
endif()
message(STATUS "tarnwick-bridge answered every line as expected")
