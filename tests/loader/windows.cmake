# Windows tests of the loader area, run under Wine.

# Test DLLs. The sample is linked far from where the loader will put it, so
# its relocations are always applied.
function(loader_test_dll name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
endfunction()

loader_test_dll(loader_helper dlls/helper.c dlls/helper.def)
loader_test_dll(loader_sample dlls/sample.c dlls/sample.def)
target_link_libraries(loader_sample PRIVATE loader_helper)
target_link_options(loader_sample PRIVATE -Wl,--image-base=0x7ff610000000)
loader_test_dll(loader_refuse dlls/refuse.c)

tarnwick_gtest(loader_memory_tests
  SOURCES memory_module_test.cpp
  LIBS webviewloader)
target_include_directories(loader_memory_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
add_dependencies(loader_memory_tests loader_sample loader_helper loader_refuse)

# Stand-ins for WebView2Loader.dll, telling by their result which one ran.
loader_test_dll(loader_fake_disk dlls/fake_loader.c)
target_compile_definitions(loader_fake_disk PRIVATE FAKE_RESULT=0x1D15C)
loader_test_dll(loader_fake_memory dlls/fake_loader.c)
target_compile_definitions(loader_fake_memory PRIVATE FAKE_RESULT=0x2E3E0)

add_executable(loader_selection_probe selection_probe.cpp)
target_link_libraries(loader_selection_probe PRIVATE webviewloader ole32 tarnwick_warnings)
target_include_directories(loader_selection_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_options(loader_selection_probe PRIVATE -mconsole)

tarnwick_gtest(loader_selection_tests
  SOURCES selection_test.cpp ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
  LIBS webviewloader)
target_include_directories(loader_selection_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${PROJECT_SOURCE_DIR})
add_dependencies(loader_selection_tests loader_selection_probe loader_fake_disk loader_fake_memory
                 loader_helper loader_sample simulated_webview2_runtime)

# The benchmark: built with the tests, run by hand (not a ctest test).
add_executable(bench_loader bench_loader.cpp)
target_link_libraries(bench_loader PRIVATE webviewloader tarnwick_warnings)
target_link_options(bench_loader PRIVATE -mconsole)
