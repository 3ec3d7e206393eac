# Every GoogleTest program writes an XML report, from which the test command
# totals passed and failed cases across the native and the Windows run.
set(TARNWICK_TEST_RESULTS_DIR ${CMAKE_BINARY_DIR}/test-results)
# Under Wine a path without a drive letter is relative to the current folder;
# Wine maps the build machine's root to Z:.
if(CMAKE_CROSSCOMPILING AND TARNWICK_WINDOWS)
  set(TARNWICK_TEST_RESULTS_DIR_FOR_TESTS "Z:${TARNWICK_TEST_RESULTS_DIR}")
else()
  set(TARNWICK_TEST_RESULTS_DIR_FOR_TESTS "${TARNWICK_TEST_RESULTS_DIR}")
endif()

function(tarnwick_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main tarnwick_warnings)
  if(TARNWICK_WINDOWS AND NOT MSVC)
    # Console programs: tests print to the terminal.
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  add_test(NAME ${name}
           COMMAND ${name} --gtest_output=xml:${TARNWICK_TEST_RESULTS_DIR_FOR_TESTS}/${name}.xml)
endfunction()

# A libFuzzer target, built only in the fuzz preset.
function(tarnwick_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# A test build that keeps a test runtime beside the program as its
# WebView2Loader.dll: every file there is taken unjudged
# (tests/support/any_loader_beside.cpp stands in for the Microsoft-signature
# judgement of webview2/webviewloader/beside_judge.cpp). Never for a program
# that ships.
function(tarnwick_any_loader_beside target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/any_loader_beside.cpp)
endfunction()
